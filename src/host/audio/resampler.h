// One stream of mono samples from one rate to another, band-limited by libsoxr; equal
// rates pass the samples through untouched. A stream is continuous across calls: the
// output does not depend on how the input was cut into pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

class Resampler {
  public:
    // A signal to analyse keeps its band flat to 91.6 % of the lower rate's Nyquist
    // frequency, aliases 16 bits down. One to listen to keeps 67.6 % of the band and holds
    // back less of its latest input: at most about 10 ms at 22050 Hz to 44100 Hz, 21 ms from
    // 11025 Hz, 39 ms from 8000 Hz.
    enum class Use { analysis, listening };

    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // A new stream; what the last one held back is dropped, the input that pull has taken
    // and not yet used is kept. False after printing libsoxr's reason: the stream then
    // yields nothing.
    bool start(uint32_t from_hz, uint32_t to_hz, Use use);
    // No stream, and nothing kept of the last one.
    void stop();
    bool runs(uint32_t from_hz, uint32_t to_hz) const {
        return started_ && from_hz_ == from_hz && to_hz_ == to_hz;
    }
    // Whether input has gone in whose output has not come out.
    bool holds() const;

    // Converts all n inputs, handing the outputs to give(const double*, size_t) in runs.
    template <class Give> void push(const double* in, size_t n, Give&& give);
    // Up to max outputs, asking take(double* in, size_t max) for inputs as it needs them;
    // fewer when take gives none.
    template <class Take> size_t pull(double* out, size_t max, Take&& take);
    // Ends the stream: hands everything it holds back to give, as if silence followed,
    // and starts afresh at the same rates.
    template <class Give> void finish(Give&& give);

  private:
    size_t convert(const double* in, size_t n, size_t* used, double* out, size_t max);
    size_t drain(double* out, size_t max);
    void restart();
    void report(const char* call, const char* why);

    struct soxr* soxr_ = nullptr; // none where the rates are equal
    bool started_ = false;
    bool failed_ = false;
    uint32_t from_hz_ = 0, to_hz_ = 0;
    std::vector<double> in_, out_; // pull's input, push's and finish's output
    size_t in_at_ = 0, in_end_ = 0;
};

template <class Give> void Resampler::push(const double* in, size_t n, Give&& give) {
    for (;;) {
        size_t used = 0;
        const size_t made = convert(in, n, &used, out_.data(), out_.size());
        if (made > 0) give(out_.data(), made);
        in += used;
        n -= used;
        // A full output may leave more to come without further input.
        if ((n == 0 && made < out_.size()) || failed_) return;
    }
}

template <class Take> size_t Resampler::pull(double* out, size_t max, Take&& take) {
    size_t done = 0;
    while (done < max) {
        if (in_at_ == in_end_) {
            in_at_ = 0;
            in_end_ = take(in_.data(), in_.size());
            if (in_end_ == 0) break;
        }
        size_t used = 0;
        const size_t made = convert(&in_[in_at_], in_end_ - in_at_, &used, out + done, max - done);
        in_at_ += used;
        done += made;
        if (failed_) break;
    }
    return done;
}

template <class Give> void Resampler::finish(Give&& give) {
    for (size_t made; (made = drain(out_.data(), out_.size())) > 0;) give(out_.data(), made);
    restart();
}
