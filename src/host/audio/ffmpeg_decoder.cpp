#include "host/audio/ffmpeg_import.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/import_stream.h"
#include "platform/sound_import.h"

namespace {

constexpr int io_buffer_bytes = 1 << 16;
// A seek goes this far before its frame, so that the decoder has its state again (the
// overlap of the frame before, an MP3's bit reservoir) when the frame comes.
constexpr double lead_in_seconds = 0.5;

struct CodecWord {
    AVCodecID codec;
    const char* word;
};
// The codec as the description names it; any other by FFmpeg's short name, in capitals.
constexpr CodecWord codec_words[] = {
    {AV_CODEC_ID_AAC, "AAC"},         {AV_CODEC_ID_AAC_LATM, "AAC"},
    {AV_CODEC_ID_ALAC, "ALAC"},       {AV_CODEC_ID_WMAV1, "WMA"},
    {AV_CODEC_ID_WMAV2, "WMA"},       {AV_CODEC_ID_WMAPRO, "WMA Pro"},
    {AV_CODEC_ID_WMALOSSLESS, "WMA"}, {AV_CODEC_ID_WMAVOICE, "WMA"},
    {AV_CODEC_ID_OPUS, "Opus"},       {AV_CODEC_ID_VORBIS, "Vorbis"},
    {AV_CODEC_ID_MP1, "MP1"},         {AV_CODEC_ID_MP2, "MP2"},
    {AV_CODEC_ID_MP3, "MP3"},         {AV_CODEC_ID_FLAC, "FLAC"},
    {AV_CODEC_ID_AC3, "AC-3"},        {AV_CODEC_ID_EAC3, "E-AC-3"},
    {AV_CODEC_ID_DTS, "DTS"},         {AV_CODEC_ID_TRUEHD, "TrueHD"},
    {AV_CODEC_ID_APE, "APE"},         {AV_CODEC_ID_WAVPACK, "WavPack"},
    {AV_CODEC_ID_TTA, "TTA"},         {AV_CODEC_ID_AMR_NB, "AMR"},
    {AV_CODEC_ID_AMR_WB, "AMR-WB"},   {AV_CODEC_ID_SPEEX, "Speex"},
};

// Plain samples by their width, as libsndfile's are named; FFmpeg numbers its PCM and its
// ADPCM codecs in blocks of their own.
std::string sample_word(AVCodecID codec) {
    if (codec == AV_CODEC_ID_PCM_MULAW) return "u-law";
    if (codec == AV_CODEC_ID_PCM_ALAW) return "A-law";
    if (codec == AV_CODEC_ID_PCM_F32BE || codec == AV_CODEC_ID_PCM_F32LE ||
        codec == AV_CODEC_ID_PCM_F16LE || codec == AV_CODEC_ID_PCM_F24LE)
        return "float";
    if (codec == AV_CODEC_ID_PCM_F64BE || codec == AV_CODEC_ID_PCM_F64LE) return "double";
    if (codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT &&
        av_get_bits_per_sample(codec) > 0)
        return std::to_string(av_get_bits_per_sample(codec)) + "bit";
    if (codec >= AV_CODEC_ID_ADPCM_IMA_QT && codec < AV_CODEC_ID_AMR_NB) return "ADPCM";
    return "";
}

std::string codec_word(AVCodecID codec) {
    for (const CodecWord& c : codec_words)
        if (c.codec == codec) return c.word;
    if (const std::string word = sample_word(codec); !word.empty()) return word;
    std::string word = avcodec_get_name(codec);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return word.substr(0, 12);
}

// A container by the first of FFmpeg's short names for it, in capitals: "MP3", "MOV".
std::string kind_word(const AVInputFormat* kind) {
    std::string word = kind->name;
    word = word.substr(0, word.find(','));
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return word;
}

// FFmpeg's sentence for an error code, with its first letter in lower case.
std::string error_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(error, text, sizeof text);
    if (text[0] && !std::isupper(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

int read_bytes(void* opaque, uint8_t* to, int n) {
    const ssize_t got = static_cast<DescriptorFile*>(opaque)->read(to, static_cast<size_t>(n));
    if (got < 0) return AVERROR(errno);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t seek_bytes(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<DescriptorFile*>(opaque);
    const int64_t at = (whence & ~AVSEEK_FORCE) == AVSEEK_SIZE
                           ? file->length()
                           : file->seek(offset, whence & ~AVSEEK_FORCE);
    return at >= 0 ? at : AVERROR(errno);
}

// A demuxer that would open another file or a URL (a playlist's, a reference in a movie)
// is refused: only the file the machine opened is read.
int refuse_other_files(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

class FfmpegSource : public SoundSource {
  public:
    explicit FfmpegSource(int fd) : file_{fd} {}
    ~FfmpegSource() override;
    FfmpegSource(const FfmpegSource&) = delete;
    FfmpegSource& operator=(const FfmpegSource&) = delete;

    bool open(const char* name, SoundFormat& format, std::string& why);
    long read(float* to, size_t n, std::string& why) override;
    bool seek(uint64_t frame) override;

  private:
    bool open_container(const char* name, std::string& why);
    bool open_decoder(std::string& why);
    int next_frame(std::string& why);
    std::string damaged(int error) const;
    bool converting(std::string& why);
    bool convert(std::string& why);
    int64_t frame_position() const;
    void state_format(SoundFormat& format);

    DescriptorFile file_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* convert_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    AVChannelLayout layout_{}; // what every frame is converted to: the first frame's
    int rate_hz_ = 0;
    AVChannelLayout in_layout_{}; // what the converter takes
    int in_format_ = -1, in_rate_hz_ = 0;
    std::vector<float> held_; // a converted frame's samples, not yet read
    size_t held_at_ = 0, held_end_ = 0;
    bool draining_ = false;
    int64_t origin_ = AV_NOPTS_VALUE; // the first frame's time: the first sample
    uint64_t at_ = 0;                 // the frame the next read gives
    uint64_t end_ = UINT64_MAX;       // the length the container states to the frame
    uint64_t seek_to_ = 0;
    bool seeking_ = false;
};

FfmpegSource::~FfmpegSource() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&convert_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&container_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
    av_channel_layout_uninit(&layout_);
    av_channel_layout_uninit(&in_layout_);
}

bool FfmpegSource::open_container(const char* name, std::string& why) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(io_buffer_bytes));
    io_ = buffer ? avio_alloc_context(buffer, io_buffer_bytes, 0, &file_, read_bytes, nullptr,
                                      seek_bytes)
                 : nullptr;
    container_ = io_ ? avformat_alloc_context() : nullptr;
    if (!container_) {
        if (!io_) av_free(buffer);
        why = "out of memory";
        return false;
    }
    container_->pb = io_;
    container_->flags |= AVFMT_FLAG_CUSTOM_IO;
    container_->io_open = refuse_other_files;
    // Unknown bytes are no file of FFmpeg's either: the refusal stays libsndfile's. The kind
    // is told by the bytes alone, since a name ending in .m4a makes no text a movie.
    const AVInputFormat* kind = nullptr;
    if (av_probe_input_buffer2(io_, &kind, nullptr, nullptr, 0, 0) < 0 || !kind) return false;
    if (avformat_open_input(&container_, name, kind, nullptr) < 0) {
        why = "damaged " + kind_word(kind) + ": no audio frame can be read from it";
        return false;
    }
    if (const int error = avformat_find_stream_info(container_, nullptr); error < 0) {
        why = "damaged: " + error_text(error);
        return false;
    }
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(container_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ == AVERROR_DECODER_NOT_FOUND) {
        why = "no decoder for its audio";
        return false;
    }
    return stream_ >= 0 && open_decoder(why); // none: a picture, a text, no sound in it
}

bool FfmpegSource::open_decoder(std::string& why) {
    const AVCodecParameters* parameters = container_->streams[stream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !frame_ ||
        avcodec_parameters_to_context(decoder_, parameters) < 0) {
        why = "out of memory";
        return false;
    }
    decoder_->thread_count = 1;
    if (const int error = avcodec_open2(decoder_, codec, nullptr); error < 0) {
        why = "its " + codec_word(parameters->codec_id) +
              " decoder cannot start: " + error_text(error);
        return false;
    }
    return true;
}

// The next decoded frame into frame_: 1, or 0 at the end, or -1 with why. A packet the
// decoder cannot take is passed over, as players do: a reading from the start and a seek
// pass over the same ones.
int FfmpegSource::next_frame(std::string& why) {
    for (;;) {
        const int got = avcodec_receive_frame(decoder_, frame_);
        if (got == 0) return 1;
        if (got == AVERROR_EOF || (got == AVERROR(EAGAIN) && draining_)) return 0;
        if (got == AVERROR_INVALIDDATA) continue;
        int sent = got == AVERROR(EAGAIN) ? av_read_frame(container_, packet_) : got;
        if (sent == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (sent >= 0 && packet_->stream_index == stream_) {
            sent = avcodec_send_packet(decoder_, packet_);
            if (sent == AVERROR_INVALIDDATA) sent = 0;
        }
        av_packet_unref(packet_);
        if (sent < 0) {
            why = damaged(sent);
            return -1;
        }
    }
}

std::string FfmpegSource::damaged(int error) const {
    return "damaged after " + seconds(at_, static_cast<uint32_t>(rate_hz_)) + ": " +
           error_text(error);
}

// The frame's first sample counted from the first frame's, by its time stamp.
int64_t FfmpegSource::frame_position() const {
    const AVRational time_base = container_->streams[stream_]->time_base;
    return av_rescale_q(frame_->best_effort_timestamp - origin_, time_base, {1, rate_hz_});
}

// A converter for the frame's samples, made again when they change (a stream may change
// its channels or its rate on the way).
bool FfmpegSource::converting(std::string& why) {
    if (convert_ && frame_->format == in_format_ && frame_->sample_rate == in_rate_hz_ &&
        av_channel_layout_compare(&frame_->ch_layout, &in_layout_) == 0)
        return true;
    swr_free(&convert_);
    av_channel_layout_uninit(&in_layout_);
    in_format_ = frame_->format;
    in_rate_hz_ = frame_->sample_rate;
    if (av_channel_layout_copy(&in_layout_, &frame_->ch_layout) < 0 ||
        swr_alloc_set_opts2(&convert_, &layout_, AV_SAMPLE_FMT_FLT, rate_hz_, &in_layout_,
                            static_cast<AVSampleFormat>(in_format_), in_rate_hz_, 0, nullptr) < 0 ||
        swr_init(convert_) < 0) {
        swr_free(&convert_);
        why = "its samples cannot be converted";
        return false;
    }
    return true;
}

// The frame as float frames of the first frame's channels and rate, into held_.
bool FfmpegSource::convert(std::string& why) {
    if (!converting(why)) return false;
    const int room = swr_get_out_samples(convert_, frame_->nb_samples);
    held_.resize(static_cast<size_t>(std::max(room, 0)) * layout_.nb_channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(held_.data());
    const int made =
        swr_convert(convert_, &out, room, const_cast<const uint8_t**>(frame_->extended_data),
                    frame_->nb_samples);
    if (made < 0) {
        why = "its samples cannot be converted: " + error_text(made);
        return false;
    }
    held_at_ = 0;
    held_end_ = static_cast<size_t>(made);
    return true;
}

bool FfmpegSource::open(const char* name, SoundFormat& format, std::string& why) {
    if (!open_container(name, why)) return false;
    const std::string word = codec_word(container_->streams[stream_]->codecpar->codec_id);
    const int first = next_frame(why);
    if (first <= 0) {
        why = "damaged: no frame of its " + word + " audio can be decoded";
        return false;
    }
    if (av_channel_layout_copy(&layout_, &frame_->ch_layout) < 0 || layout_.nb_channels < 1 ||
        frame_->sample_rate < 1) {
        why = "no channels or no rate";
        return false;
    }
    rate_hz_ = frame_->sample_rate;
    origin_ = frame_->best_effort_timestamp;
    if (!convert(why)) return false;
    format.source = word;
    state_format(format);
    return true;
}

// The length the container states, in frames of the first frame's rate; 0 when it does not.
// One stated in frames (a movie's edit list, an Ogg stream's last page) is the sound's own,
// and ends it: the coder's last frame runs past it, a padding FFmpeg's decoders keep.
void FfmpegSource::state_format(SoundFormat& format) {
    const AVStream* stream = container_->streams[stream_];
    int64_t frames = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        frames = av_rescale_q(stream->duration, stream->time_base, {1, rate_hz_});
    else if (container_->duration != AV_NOPTS_VALUE && container_->duration > 0)
        frames = av_rescale_q(container_->duration, {1, AV_TIME_BASE}, {1, rate_hz_});
    if (frames > 0 && av_cmp_q(stream->time_base, {1, rate_hz_}) == 0)
        end_ = static_cast<uint64_t>(frames);
    format.frames = static_cast<uint64_t>(frames);
    format.source_channels = static_cast<uint16_t>(std::min(layout_.nb_channels, 65535));
    format.source_rate_hz = static_cast<uint32_t>(rate_hz_);
    format.seeks_exactly = false;
}

long FfmpegSource::read(float* to, size_t n, std::string& why) {
    const size_t channels = static_cast<size_t>(layout_.nb_channels);
    size_t done = 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, end_ - std::min(at_, end_)));
    while (done < n) {
        if (held_at_ < held_end_) {
            const size_t frames = std::min(n - done, held_end_ - held_at_);
            std::copy_n(&held_[held_at_ * channels], frames * channels, &to[done * channels]);
            held_at_ += frames;
            done += frames;
            at_ += frames;
            continue;
        }
        const int got = next_frame(why);
        if (got < 0) return -1;
        if (got == 0) break;
        if (!convert(why)) return -1;
        if (seeking_) {
            // Frames before the one asked for are let go, and the first is cut to it.
            if (frame_->best_effort_timestamp == AV_NOPTS_VALUE) {
                why = "a frame without a time";
                return -1;
            }
            const int64_t at = frame_position();
            const int64_t behind = static_cast<int64_t>(seek_to_) - at;
            held_at_ = static_cast<size_t>(std::clamp<int64_t>(behind, 0, held_end_));
            if (behind < static_cast<int64_t>(held_end_)) seeking_ = false;
        }
    }
    return static_cast<long>(done);
}

bool FfmpegSource::seek(uint64_t frame) {
    const AVRational time_base = container_->streams[stream_]->time_base;
    const int64_t lead_in = static_cast<int64_t>(lead_in_seconds * rate_hz_);
    const int64_t start = std::max<int64_t>(static_cast<int64_t>(frame) - lead_in, 0);
    const int64_t stamp = origin_ + av_rescale_q(start, {1, rate_hz_}, time_base);
    if (origin_ == AV_NOPTS_VALUE ||
        av_seek_frame(container_, stream_, stamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(decoder_);
    draining_ = false;
    held_at_ = held_end_ = 0;
    seek_to_ = at_ = frame;
    seeking_ = true;
    return true;
}

void* open_ffmpeg(int fd, const char* name, SoundFormat& format, std::string& why) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    auto source = std::make_unique<FfmpegSource>(fd);
    if (!source->open(name, format, why)) return nullptr;
    return import_stream_open(std::move(source), format, why);
}

} // namespace

extern "C" const SoundDecoder fftscope_ffmpeg_decoder = {"ffmpeg", open_ffmpeg, import_stream_read,
                                                         import_stream_seek, import_stream_close};
