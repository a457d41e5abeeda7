// What lies between the sound card and a real device that runs on a thread of its own and
// takes or gives a buffer of 16-bit mono frames at a time, at one fixed rate: a queue for
// each side, converted from and to the card's rate, and the rules the card's live
// transfers meet there. The device's thread calls one side (SDL's callbacks), the card's
// the other; each queue holds its own lock, so the two may call at once. Times are the
// caller's clock, in microseconds; no call waits for the device.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/audio/resampler.h"

constexpr uint32_t device_rate_hz = 44100;
constexpr uint32_t device_buffer_frames = 2048; // 46 ms: few wake-ups

// The newest frames of one side.
class FrameRing {
  public:
    void allocate(uint32_t capacity);
    void release();
    void clear() { start_ = fill_ = 0; }
    uint32_t fill() const { return fill_; }
    // Keeps the newest: false when the oldest frame made way.
    bool put(int16_t frame);
    // n frames before the oldest, as far as there is room.
    void put_before(uint32_t n, int16_t frame);
    int16_t take();
    void drop(uint32_t n);

  private:
    std::vector<int16_t> frames_;
    uint32_t start_ = 0, fill_ = 0;
};

class CaptureQueue {
  public:
    void open();
    void close();                           // frees the memory
    void clear();                           // the device went away: nothing waits, no stream
    void device_period(uint64_t period_us); // the device opened: a buffer this often

    // The device's side: n frames came at now_us.
    void arrived(const int16_t* frames, uint32_t n, uint64_t now_us);

    // The card's side. A recording of block_len samples at rate_hz begins: more than two
    // blocks and a quarter of a second waiting, beyond the buffer the device hands over
    // at a time, and the oldest are dropped so that the display stays live. The first
    // drop the card meets while it records is told; one after a break of a second or more
    // (a pause, a file played) is not falling behind.
    void start(uint32_t rate_hz, uint32_t block_len, uint64_t now_us);
    // Up to max of the card's samples that have come; fewer when no more have.
    uint32_t take(uint8_t* dst, uint32_t max, uint64_t now_us);
    // How long until the device's next buffer is due: 0 when it is due now, or before the
    // first.
    uint64_t due_us(uint64_t now_us) const;
    // The frames dropped since open.
    uint64_t dropped() const;

  private:
    size_t take_values(double* dst, size_t max);

    mutable std::mutex lock_;
    FrameRing ring_;
    uint64_t last_arrival_us_ = 0, period_us_ = 0;
    uint64_t dropped_ = 0;
    bool drop_told_ = false;
    // The card's own
    Resampler stream_;
    uint32_t rate_hz_ = 0;
    uint64_t last_take_us_ = 0;
    uint32_t intake_ = 0; // frames the stream is still owed for this take
};

class PlaybackQueue {
  public:
    void open();
    void close();
    void clear();

    // The device's side: a buffer of n frames to fill. What the stream holds back of a
    // block's end comes out with the next block, or, when the queue cannot fill this
    // buffer, now: the next block starts a fresh stream behind it. What is missing is
    // silence.
    void fill(int16_t* frames, uint32_t n);

    // The card's side: n samples at rate_hz. A device that starts with this block takes
    // whole buffers as fast as the server wants them, and a server may mix the start of a
    // new stream over sound it has already rendered: so its first block comes after some
    // silence, and what the stream gives of it ends on a buffer's edge, so that the device
    // does not find the queue short (and the stream cut) before the next block.
    void play(const uint8_t* src, uint32_t n, uint32_t rate_hz, bool device_starts);
    // The device takes a buffer at a time: how long what lies beyond the next buffer lasts.
    uint64_t queued_us() const;

  private:
    void lead_in();
    void put_values(const double* values, size_t n);
    auto queue() {
        return [this](const double* values, size_t n) { put_values(values, n); };
    }

    mutable std::mutex lock_;
    FrameRing ring_;
    Resampler stream_;
};
