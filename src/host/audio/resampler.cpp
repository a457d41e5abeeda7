/*
 * Runs one libsoxr stream of mono doubles beneath the header's push, pull and finish. convert
 * feeds input and collects output, drain signals the end of input, and restart clears the stream
 * for what follows. Equal rates need no soxr object, so from_hz_ == to_hz_ is tested before soxr_
 * is used, and failed_ marks a stream that yields nothing until start or stop resets it.
 */
#include "host/audio/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t run_samples = 4096; // what pull takes and push hands on at a time

// soxr works in blocks of a DFT; the smallest ones hold the least of the input back.
constexpr unsigned smallest_dft_log2 = 8;

soxr_quality_spec_t quality(Resampler::Use use) {
    return soxr_quality_spec(use == Resampler::Use::analysis ? SOXR_16_BITQ : SOXR_LQ, 0);
}

} // namespace

Resampler::~Resampler() {
    soxr_delete(soxr_);
}

bool Resampler::start(uint32_t from_hz, uint32_t to_hz, Use use) {
    soxr_delete(soxr_);
    soxr_ = nullptr;
    from_hz_ = from_hz;
    to_hz_ = to_hz;
    started_ = true;
    failed_ = false;
    // Sized before the return for equal rates, because push and pull pass samples through these
    // buffers at equal rates too.
    in_.resize(run_samples);
    out_.resize(run_samples);
    if (from_hz == to_hz) return true;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t q = quality(use);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = smallest_dft_log2;
    soxr_error_t why = nullptr;
    soxr_ = soxr_create(from_hz, to_hz, 1, &why, &io, &q, &runtime);
    if (!soxr_) report("soxr_create", why);
    return soxr_ != nullptr;
}

void Resampler::stop() {
    soxr_delete(soxr_);
    soxr_ = nullptr;
    started_ = failed_ = false;
    from_hz_ = to_hz_ = 0;
    // Equal indices make the next pull ask take for fresh input; start leaves them alone, which is
    // how unused input outlives a change of rate.
    in_at_ = in_end_ = 0;
}

bool Resampler::holds() const {
    return soxr_ && soxr_delay(soxr_) > 0;
}

void Resampler::report(const char* call, const char* why) {
    // Only a stream's first failure is printed; setting failed_ also ends the loops in push and
    // pull.
    if (!failed_)
        std::fprintf(stderr, "fftscope: resampling %u Hz to %u Hz failed (%s: %s)\n",
                     unsigned(from_hz_), unsigned(to_hz_), call, soxr_strerror(why));
    failed_ = true;
}

size_t Resampler::convert(const double* in, size_t n, size_t* used, double* out, size_t max) {
    // With 5000 inputs and room for 4096, *used is 4096 and push comes back with the other 904.
    if (from_hz_ == to_hz_) {
        *used = std::min(n, max);
        std::copy_n(in, *used, out);
        return *used;
    }
    // A stream that failed takes its input and yields nothing, so that no caller waits on it.
    *used = n;
    if (failed_) return 0;
    size_t made = 0;
    if (const soxr_error_t why = soxr_process(soxr_, in, n, used, out, max, &made)) {
        report("soxr_process", why);
        *used = n;
        return 0;
    }
    return made;
}

size_t Resampler::drain(double* out, size_t max) {
    if (!soxr_ || failed_) return 0;
    size_t made = 0;
    // Null input tells soxr that no more will come, so it gives up what it holds back; finish
    // repeats this until nothing is made, then restart clears the ended stream.
    if (const soxr_error_t why = soxr_process(soxr_, nullptr, 0, nullptr, out, max, &made)) {
        report("soxr_process", why);
        return 0;
    }
    return made;
}

void Resampler::restart() {
    if (!soxr_ || failed_) return;
    if (const soxr_error_t why = soxr_clear(soxr_)) report("soxr_clear", why);
}
