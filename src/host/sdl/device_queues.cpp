/*
 * Carries sound between the device, in 16-bit frames at its fixed rate, and the card, in 8-bit
 * samples at a rate that may change, through a ring and a resampling stream on each side. Recorded
 * frames wait in the ring unconverted until the card takes them; played samples are converted
 * first and wait in the ring for the device. A mutex in each queue guards its ring. Opening comes
 * first, because putting or dropping frames divides by the ring's size, which is zero until it is
 * allocated.
 */
#include "host/sdl/device_queues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "host/audio/card_samples.h"

namespace {

// What each side keeps: two of the longest blocks the card records (or one it plays
// ahead), at its slowest standard rate, and a little more.
constexpr uint32_t ring_frames = device_rate_hz * 17;

// A recording that begins this long after the card last took input follows a break.
constexpr uint64_t break_us = 1000000;

int16_t device_sample(double value) {
    // A value of 1.0 rounds to 32768, one more than fits, and is held to 32767; -1.0 fits exactly.
    return int16_t(std::clamp(std::lround(value * 32768), -32768L, 32767L));
}

} // namespace

void FrameRing::allocate(uint32_t capacity) {
    frames_.assign(capacity, 0);
    clear();
}

void FrameRing::release() {
    frames_ = std::vector<int16_t>();
    clear();
}

bool FrameRing::put(int16_t frame) {
    const uint32_t capacity = uint32_t(frames_.size());
    frames_[(start_ + fill_) % capacity] = frame;
    if (fill_ < capacity) {
        ++fill_;
        return true;
    }
    // The ring was full and the new frame has replaced the oldest, so the start moves on. With
    // capacity 4, start 1 and fill 4, the write lands on (1 + 4) % 4 = 1 and the start becomes 2.
    start_ = (start_ + 1) % capacity;
    return false;
}

void FrameRing::put_before(uint32_t n, int16_t frame) {
    const uint32_t capacity = uint32_t(frames_.size());
    // Limited to the free room, so that frames already waiting are not overwritten.
    n = std::min(n, capacity - fill_);
    for (uint32_t i = 0; i < n; ++i) {
        // capacity is added first because start_ is unsigned: from 0 it steps back to capacity -
        // 1.
        start_ = (start_ + capacity - 1) % capacity;
        frames_[start_] = frame;
    }
    fill_ += n;
}

int16_t FrameRing::take() {
    const int16_t frame = frames_[start_];
    drop(1);
    return frame;
}

// n must not exceed the fill, or the unsigned count wraps.
void FrameRing::drop(uint32_t n) {
    start_ = (start_ + n) % uint32_t(frames_.size());
    fill_ -= n;
}

void CaptureQueue::open() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_.allocate(ring_frames);
    last_arrival_us_ = period_us_ = 0;
    dropped_ = 0;
    drop_told_ = false;
    stream_.stop();
    rate_hz_ = 0;
    last_take_us_ = 0;
}

void CaptureQueue::close() {
    // Called before the lock is taken here, because clear locks the same mutex and a std::mutex
    // may not be locked twice by one thread.
    clear();
    std::lock_guard<std::mutex> hold(lock_);
    ring_.release();
}

// Leaves the count of dropped frames alone, so it runs on until the next open.
void CaptureQueue::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_.clear();
    last_arrival_us_ = period_us_ = 0;
    stream_.stop();
    rate_hz_ = 0;
}

void CaptureQueue::device_period(uint64_t period_us) {
    std::lock_guard<std::mutex> hold(lock_);
    period_us_ = period_us;
}

void CaptureQueue::arrived(const int16_t* frames, uint32_t n, uint64_t now_us) {
    std::lock_guard<std::mutex> hold(lock_);
    last_arrival_us_ = now_us;
    for (uint32_t i = 0; i < n; ++i)
        if (!ring_.put(frames[i])) ++dropped_;
}

void CaptureQueue::start(uint32_t rate_hz, uint32_t block_len, uint64_t now_us) {
    if (!stream_.runs(device_rate_hz, rate_hz))
        stream_.start(device_rate_hz, rate_hz, Resampler::Use::analysis);
    rate_hz_ = rate_hz;
    // Two blocks and a quarter of a second, turned into device frames, plus one device buffer. At
    // 8000 Hz with blocks of 1000 that is 2000 + 2000 card samples, or half a second, and the
    // buffer. rate_hz must not be zero.
    const uint64_t keep =
        (2 * uint64_t(block_len) + rate_hz / 4) * device_rate_hz / rate_hz + device_buffer_frames;
    uint32_t n = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (ring_.fill() > keep) n = uint32_t(ring_.fill() - keep);
        ring_.drop(n);
        dropped_ += n;
    }
    // A backlog found on the first recording or after a break is dropped without a message, since
    // nobody was reading then.
    const bool recording = last_take_us_ != 0 && now_us - last_take_us_ < break_us;
    if (n == 0 || !recording || drop_told_) return;
    drop_told_ = true;
    // Printed after the lock is released, so that a slow stderr does not hold up arriving frames.
    std::fprintf(stderr,
                 "fftscope: the analysis fell behind the audio input and dropped its oldest "
                 "%.2f s to keep the display live; later drops are not told\n",
                 double(n) / device_rate_hz);
}

// The stream is handed what this take needs, then a little at a time for its filter: what
// it has not converted yet lies in the ring, where a drop reaches it.
size_t CaptureQueue::take_values(double* dst, size_t max) {
    constexpr uint32_t filter_step = 32;
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t n = std::min({uint32_t(max), ring_.fill(), std::max(intake_, filter_step)});
    // n can exceed what is left of the intake, so the subtraction is capped: an intake of 10 with
    // 32 frames taken becomes 0 instead of wrapping.
    intake_ -= std::min(intake_, n);
    for (uint32_t i = 0; i < n; ++i) dst[i] = ring_.take() / 32768.0;
    return n;
}

uint32_t CaptureQueue::take(uint8_t* dst, uint32_t max, uint64_t now_us) {
    if (rate_hz_ == 0) return 0;
    last_take_us_ = now_us;
    // The device frames that max card samples span, rounded up so that the last sample is not left
    // short.
    intake_ = uint32_t((uint64_t(max) * device_rate_hz + rate_hz_ - 1) / rate_hz_);
    return pull_card_samples(stream_, dst, max,
                             [this](double* values, size_t n) { return take_values(values, n); });
}

uint64_t CaptureQueue::due_us(uint64_t now_us) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (last_arrival_us_ == 0) return 0;
    // With a period of 20000 us and the last arrival 5000 us ago the answer is 15000; once the
    // period has passed it is 0.
    const uint64_t since_us = now_us - last_arrival_us_;
    return since_us < period_us_ ? period_us_ - since_us : 0;
}

uint64_t CaptureQueue::dropped() const {
    std::lock_guard<std::mutex> hold(lock_);
    return dropped_;
}

void PlaybackQueue::open() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_.allocate(ring_frames);
    stream_.stop();
}

void PlaybackQueue::close() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_.release();
    stream_.stop();
}

void PlaybackQueue::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_.clear();
    stream_.stop();
}

void PlaybackQueue::put_values(const double* values, size_t n) {
    for (size_t i = 0; i < n; ++i) ring_.put(device_sample(values[i]));
}

void PlaybackQueue::fill(int16_t* frames, uint32_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    // The stream's held-back end is asked for only when the ring runs short, since play may still
    // continue the sound. It comes before got is computed so that those frames are counted.
    if (ring_.fill() < n && stream_.holds()) stream_.finish(queue());
    const uint32_t got = std::min(n, ring_.fill());
    for (uint32_t i = 0; i < got; ++i) frames[i] = ring_.take();
    std::fill(frames + got, frames + n, int16_t(0));
}

// Silence before what the stream has given of the first block (it holds back the end),
// so that the device's buffers end where it does.
void PlaybackQueue::lead_in() {
    constexpr uint32_t buffer = device_buffer_frames;
    // Were the buffer 512 frames, a fill of 700 would get 324 of silence. A fill of 400 would get
    // 112, which is under half a buffer and so grows to 624. Both end at 1024, a whole number of
    // buffers.
    uint32_t lead = (buffer - ring_.fill() % buffer) % buffer;
    if (lead < buffer / 2) lead += buffer;
    ring_.put_before(lead, 0);
}

// A new rate starts a new stream, after the last one has handed over its end.
void PlaybackQueue::play(const uint8_t* src, uint32_t n, uint32_t rate_hz, bool device_starts) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!stream_.runs(rate_hz, device_rate_hz)) {
        stream_.finish(queue());
        stream_.start(rate_hz, device_rate_hz, Resampler::Use::listening);
    }
    double values[1024];
    for (uint32_t at = 0; at < n;) {
        const uint32_t run = std::min(n - at, uint32_t(std::size(values)));
        for (uint32_t i = 0; i < run; ++i) values[i] = card_value(src[at + i]);
        stream_.push(values, run, queue());
        at += run;
    }
    // Comes after the pushes because the silence is sized from what they left in the ring, then
    // placed in front of it.
    if (device_starts) lead_in();
}

uint64_t PlaybackQueue::queued_us() const {
    std::lock_guard<std::mutex> hold(lock_);
    const uint64_t frames = ring_.fill();
    // One device buffer or less counts as nothing queued; the test also keeps the unsigned
    // subtraction from wrapping.
    return frames > device_buffer_frames
               ? (frames - device_buffer_frames) * 1000000 / device_rate_hz
               : 0;
}
