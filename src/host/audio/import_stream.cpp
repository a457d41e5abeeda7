#include "host/audio/import_stream.h"

#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sound_import.h"

namespace {

constexpr uint32_t highest_rate_hz = 65535; // what the program's 16-bit rate holds
constexpr int channels_kept_at_most = 2;
constexpr size_t block_frames = 8192; // one read from the source
// After a seek the resampler starts on silence: its output takes a filter's length to come
// back to a reading's, to within a rounding, and so much is let go.
constexpr uint64_t lead_in_frames = 4096;

class ImportStream {
  public:
    ImportStream(std::unique_ptr<SoundSource> source, int channels, uint32_t source_rate_hz)
        : source_(std::move(source)), channels_(channels),
          kept_(std::min(channels, channels_kept_at_most)), source_rate_hz_(source_rate_hz),
          rate_hz_(imported_rate_hz(source_rate_hz)), in_(block_frames * channels) {}
    ~ImportStream() { soxr_delete(soxr_); }
    ImportStream(const ImportStream&) = delete;
    ImportStream& operator=(const ImportStream&) = delete;

    bool start(std::string& why);
    long read(int16_t* to, size_t n, std::string& why);
    bool seek(uint64_t frame);
    int kept() const { return kept_; }
    uint32_t rate_hz() const { return rate_hz_; }
    bool resampled() const { return rate_hz_ != source_rate_hz_; }
    uint64_t frames_from(uint64_t source_frames) const;

  private:
    long produce(std::string& why);
    long take_input(std::string& why);
    long resample(std::string& why);

    std::unique_ptr<SoundSource> source_;
    const int channels_, kept_;
    const uint32_t source_rate_hz_, rate_hz_;
    soxr_t soxr_ = nullptr;
    std::vector<float> in_, out_;     // out_ only where resampled
    size_t in_at_ = 0, in_end_ = 0;   // input frames not yet resampled
    size_t out_at_ = 0, out_end_ = 0; // output frames not yet handed on
    bool input_ended_ = false;
    uint64_t lead_in_ = 0; // frames still to let go after a seek
};

bool ImportStream::start(std::string& why) {
    if (!resampled()) return true;
    out_.resize(block_frames * kept_);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(source_rate_hz_, rate_hz_, kept_, &error, &io, &quality, nullptr);
    if (!soxr_) why = std::string("the resampler cannot start: ") + soxr_strerror(error);
    return soxr_ != nullptr;
}

// The resampler gives one output frame for every ratio of input frames, the last rounded up.
uint64_t ImportStream::frames_from(uint64_t source_frames) const {
    if (!resampled()) return source_frames;
    return (source_frames * rate_hz_ + source_rate_hz_ - 1) / source_rate_hz_;
}

// The next source frames, cut to the channels kept, into in_; 0 at the end.
long ImportStream::take_input(std::string& why) {
    const long got = source_->read(in_.data(), block_frames, why);
    if (got <= 0) return got;
    if (channels_ > kept_)
        for (long f = 0; f < got; ++f) std::copy_n(&in_[f * channels_], kept_, &in_[f * kept_]);
    return got;
}

// The next frames to hand on, in out_ (in in_ where not resampled): 0 at the end.
long ImportStream::produce(std::string& why) {
    out_at_ = out_end_ = 0;
    if (soxr_) return resample(why);
    const long got = take_input(why);
    out_end_ = got > 0 ? static_cast<size_t>(got) : 0;
    return got;
}

// At the input's end the resampler hands over what its filter still holds, until it gives
// nothing more.
long ImportStream::resample(std::string& why) {
    for (;;) {
        if (in_at_ == in_end_ && !input_ended_) {
            const long got = take_input(why);
            if (got < 0) return got;
            in_at_ = 0;
            in_end_ = static_cast<size_t>(got);
            input_ended_ = got == 0;
        }
        const float* in = input_ended_ ? nullptr : &in_[in_at_ * kept_];
        size_t used = 0, made = 0;
        if (const soxr_error_t error = soxr_process(soxr_, in, in_end_ - in_at_, &used, out_.data(),
                                                    block_frames, &made)) {
            why = std::string("the resampler failed: ") + soxr_strerror(error);
            return -1;
        }
        in_at_ += used;
        out_end_ = made;
        if (made > 0 || input_ended_) return static_cast<long>(made);
    }
}

long ImportStream::read(int16_t* to, size_t n, std::string& why) {
    size_t done = 0;
    while (done < n) {
        if (out_at_ == out_end_) {
            const long got = produce(why);
            if (got < 0) return got;
            if (got == 0) break;
        }
        const size_t skipped =
            static_cast<size_t>(std::min<uint64_t>(lead_in_, out_end_ - out_at_));
        out_at_ += skipped;
        lead_in_ -= skipped;
        const size_t frames = std::min(n - done, out_end_ - out_at_);
        const float* from = &(soxr_ ? out_ : in_)[out_at_ * kept_];
        for (size_t k = 0; k < frames * kept_; ++k) to[done * kept_ + k] = pcm16(from[k]);
        out_at_ += frames;
        done += frames;
    }
    return static_cast<long>(done);
}

// The resampler starts again a lead-in before the frame, on a frame of the output that falls
// on a frame of the input: one in every rate / gcd of the two.
bool ImportStream::seek(uint64_t frame) {
    out_at_ = out_end_ = in_at_ = in_end_ = 0;
    input_ended_ = false;
    lead_in_ = 0;
    if (!soxr_) return source_->seek(frame);
    const uint64_t step = rate_hz_ / std::gcd(rate_hz_, source_rate_hz_);
    const uint64_t start = (frame > lead_in_frames ? frame - lead_in_frames : 0) / step * step;
    soxr_clear(soxr_);
    lead_in_ = frame - start;
    return source_->seek(start * source_rate_hz_ / rate_hz_);
}

// The source decoded ahead on a thread of its own, into a ring of chunks: the decoding runs
// beside the program's analysis of the frames before, while the resampler stays on the
// caller's thread. The thread starts at the first read after the opening or a seek, and
// stops at a seek, at the end, at a failure and at the close, so that the source is the
// caller's alone while it seeks; a full ring holds it still.
class ReadAhead : public SoundSource {
  public:
    ReadAhead(std::unique_ptr<SoundSource> source, int channels)
        : source_(std::move(source)), channels_(static_cast<size_t>(channels)) {
        for (Chunk& c : ring_) c.values.resize(block_frames * channels_);
    }
    ~ReadAhead() override { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    long read(float* to, size_t n, std::string& why) override;
    bool seek(uint64_t frame) override;

  private:
    // What one read of the source gave: frames (got of them, taken handed on), 0 at the
    // end, -1 with why.
    struct Chunk {
        std::vector<float> values;
        long got = 0;
        size_t taken = 0;
        std::string why;
    };
    static constexpr size_t ring_chunks = 8;

    void fill(Chunk& c);
    void run();
    Chunk& front();
    void stop();

    std::unique_ptr<SoundSource> source_;
    const size_t channels_;
    std::array<Chunk, ring_chunks> ring_;
    size_t head_ = 0, filled_ = 0; // the chunk read next, and how many from it are decoded
    bool stopping_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

void ReadAhead::fill(Chunk& c) {
    c.why.clear();
    c.got = source_->read(c.values.data(), block_frames, c.why);
    c.taken = 0;
}

// The chunk after the decoded ones is the thread's alone until it is counted among them.
void ReadAhead::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || filled_ < ring_chunks; });
        if (stopping_) return;
        Chunk& c = ring_[(head_ + filled_) % ring_chunks];
        lock.unlock();
        fill(c);
        lock.lock();
        ++filled_;
        changed_.notify_one();
        if (c.got <= 0) return;
    }
}

// The chunk at the head, decoded: by the thread, or here where no thread can start.
ReadAhead::Chunk& ReadAhead::front() {
    std::unique_lock lock(mutex_);
    if (filled_ == 0 && !thread_.joinable()) {
        try {
            thread_ = std::thread(&ReadAhead::run, this);
        } catch (const std::system_error&) {
            fill(ring_[head_]);
            filled_ = 1;
        }
    }
    changed_.wait(lock, [this] { return filled_ > 0; });
    return ring_[head_];
}

// The end and a failure stay at the head, and every read gives them, until a seek.
long ReadAhead::read(float* to, size_t n, std::string& why) {
    size_t done = 0;
    while (done < n) {
        Chunk& c = front();
        if (c.got < 0) {
            why = c.why;
            return -1;
        }
        if (c.got == 0) break;
        const size_t frames = std::min(n - done, static_cast<size_t>(c.got) - c.taken);
        std::copy_n(&c.values[c.taken * channels_], frames * channels_, to + done * channels_);
        done += frames;
        c.taken += frames;
        if (c.taken < static_cast<size_t>(c.got)) continue;
        std::lock_guard lock(mutex_);
        head_ = (head_ + 1) % ring_chunks;
        --filled_;
        changed_.notify_one();
    }
    return static_cast<long>(done);
}

bool ReadAhead::seek(uint64_t frame) {
    stop();
    head_ = filled_ = 0;
    return source_->seek(frame);
}

void ReadAhead::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
    stopping_ = false;
}

ImportStream* stream_of(void* stream) {
    return static_cast<ImportStream*>(stream);
}

} // namespace

void* import_stream_open(std::unique_ptr<SoundSource> source, SoundFormat& format,
                         std::string& why) {
    auto ahead = std::make_unique<ReadAhead>(std::move(source), format.source_channels);
    auto stream = std::make_unique<ImportStream>(std::move(ahead), format.source_channels,
                                                 format.source_rate_hz);
    if (!stream->start(why)) return nullptr;
    format.channels = static_cast<uint16_t>(stream->kept());
    format.rate_hz = stream->rate_hz();
    format.frames = stream->frames_from(format.frames);
    if (stream->resampled()) format.seeks_exactly = false;
    return stream.release();
}

long import_stream_read(void* stream, int16_t* to, size_t n, std::string& why) {
    return stream_of(stream)->read(to, n, why);
}

bool import_stream_seek(void* stream, uint64_t frame) {
    return stream_of(stream)->seek(frame);
}

void import_stream_close(void* stream) {
    delete stream_of(stream);
}

ssize_t DescriptorFile::read(void* to, size_t n) {
    const ssize_t got = ::pread(fd, to, n, at);
    if (got > 0) at += got;
    return got;
}

int64_t DescriptorFile::length() const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

int64_t DescriptorFile::seek(int64_t offset, int whence) {
    const int64_t from = whence == SEEK_CUR ? at : whence == SEEK_END ? length() : 0;
    if (from < 0) return -1;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || from + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return at = from + offset;
}

std::string seconds(uint64_t frames, uint32_t rate_hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fsec", static_cast<double>(frames) / rate_hz);
    return text;
}

uint32_t imported_rate_hz(uint32_t rate_hz) {
    while (rate_hz > highest_rate_hz) rate_hz /= 2;
    return rate_hz;
}

int16_t pcm16(float sample) {
    float scaled = sample * 32768.0f;
    scaled = scaled > -32768.0f ? scaled : -32768.0f;
    scaled = scaled < 32767.0f ? scaled : 32767.0f;
    return static_cast<int16_t>(scaled + (scaled < 0 ? -0.5f : 0.5f));
}
