#include "host/audio/sndfile_import.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "host/audio/wav_file.h"
#include "platform/little_endian.h"
#include "platform/sound_import.h"

namespace {

constexpr uint32_t highest_rate_hz = 65535; // what the program's 16-bit rate holds
constexpr int channels_kept_at_most = 2;
constexpr size_t block_samples = 1 << 16; // one read, all channels
// The RIFF header counts the data in 32 bits, with the 36 header bytes behind its size field.
constexpr uint64_t data_bytes_at_most = UINT32_MAX - (wav_header_bytes - 8);
// The image is reserved as long as the file says it is, up to this; a longer one grows.
constexpr uint64_t reserved_bytes_at_most = 512u << 20;

struct SubformatWord {
    int subformat;
    const char* word;
};
// The source's samples as the description names them: their PCM width, or their coding.
constexpr SubformatWord subformat_words[] = {
    {SF_FORMAT_PCM_S8, "8bit"},        {SF_FORMAT_PCM_U8, "8bit"},
    {SF_FORMAT_PCM_16, "16bit"},       {SF_FORMAT_PCM_24, "24bit"},
    {SF_FORMAT_PCM_32, "32bit"},       {SF_FORMAT_FLOAT, "float"},
    {SF_FORMAT_DOUBLE, "double"},      {SF_FORMAT_ULAW, "u-law"},
    {SF_FORMAT_ALAW, "A-law"},         {SF_FORMAT_IMA_ADPCM, "ADPCM"},
    {SF_FORMAT_MS_ADPCM, "ADPCM"},     {SF_FORMAT_VOX_ADPCM, "ADPCM"},
    {SF_FORMAT_G721_32, "ADPCM"},      {SF_FORMAT_G723_24, "ADPCM"},
    {SF_FORMAT_G723_40, "ADPCM"},      {SF_FORMAT_NMS_ADPCM_16, "ADPCM"},
    {SF_FORMAT_NMS_ADPCM_24, "ADPCM"}, {SF_FORMAT_NMS_ADPCM_32, "ADPCM"},
    {SF_FORMAT_GSM610, "GSM"},         {SF_FORMAT_DWVW_12, "DWVW"},
    {SF_FORMAT_DWVW_16, "DWVW"},       {SF_FORMAT_DWVW_24, "DWVW"},
    {SF_FORMAT_DWVW_N, "DWVW"},        {SF_FORMAT_DPCM_8, "8bit"},
    {SF_FORMAT_DPCM_16, "16bit"},      {SF_FORMAT_VORBIS, "Vorbis"},
    {SF_FORMAT_OPUS, "Opus"},          {SF_FORMAT_ALAC_16, "16bit"},
    {SF_FORMAT_ALAC_20, "20bit"},      {SF_FORMAT_ALAC_24, "24bit"},
    {SF_FORMAT_ALAC_32, "32bit"},      {SF_FORMAT_MPEG_LAYER_I, "MP1"},
    {SF_FORMAT_MPEG_LAYER_II, "MP2"},  {SF_FORMAT_MPEG_LAYER_III, "MP3"},
};

const char* source_word(int format) {
    const int subformat = format & SF_FORMAT_SUBMASK;
    for (const SubformatWord& s : subformat_words)
        if (s.subformat == subformat) return s.word;
    return "coded";
}

// A sentence's first letter in lower case, unless it begins a word in capitals (WAV, FLAC).
void lower_first(std::string& text, size_t at) {
    const auto upper = [&](size_t k) {
        return k < text.size() && std::isupper(static_cast<unsigned char>(text[k]));
    };
    if (upper(at) && !upper(at + 1))
        text[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
}

// The library's message in the program's words: "Error in WAV file. No 'data' chunk marker."
// becomes "error in WAV file: no 'data' chunk marker".
std::string in_program_words(const char* message) {
    std::string text = message;
    const std::string error_label = "Error : ";
    if (text.rfind(error_label, 0) == 0) text.erase(0, error_label.size());
    while (!text.empty() &&
           (text.back() == '.' || std::isspace(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    lower_first(text, 0);
    for (size_t at; (at = text.find(". ")) != std::string::npos;) {
        text.replace(at, 2, ": ");
        lower_first(text, at + 2);
    }
    return text;
}

std::string open_refusal() {
    if (sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT) return "not a sound file it can read";
    return in_program_words(sf_strerror(nullptr));
}

// One file's conversion: its frames read a block at a time and cut to the channels kept,
// resampled when the rate must come down, and appended as 16-bit PCM behind the header.
class Converter {
  public:
    Converter(SNDFILE* file, const SF_INFO& info, std::vector<uint8_t>& wav)
        : file_(file), info_(info), wav_(wav),
          kept_(std::min(info.channels, channels_kept_at_most)),
          rate_hz_(imported_rate_hz(static_cast<uint32_t>(info.samplerate))),
          in_(block_samples / info.channels * info.channels), out_(block_samples / kept_ * kept_) {}
    ~Converter() { soxr_delete(soxr_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool run(std::string& why);

  private:
    bool start_resampler(std::string& why);
    void reserve_image();
    size_t read_block();
    bool pass_on(const float* in, size_t frames, std::string& why);
    bool resample(const float* in, size_t frames, std::string& why);
    bool append(const float* samples, size_t frames, std::string& why);
    bool length_stated() const;
    bool ends_early() const;
    std::string damaged() const;

    SNDFILE* file_;
    const SF_INFO info_;
    std::vector<uint8_t>& wav_;
    const int kept_;
    const uint32_t rate_hz_;
    soxr_t soxr_ = nullptr;
    std::vector<float> in_, out_;
    sf_count_t frames_read_ = 0;
};

bool Converter::run(std::string& why) {
    if (rate_hz_ != static_cast<uint32_t>(info_.samplerate) && !start_resampler(why)) return false;
    wav_.assign(wav_header_bytes, 0);
    reserve_image();
    while (const size_t frames = read_block())
        if (!pass_on(in_.data(), frames, why)) return false;
    // A decoder that breaks off ends the reads early, and does not always say so: the file
    // is refused, not cut short.
    if (sf_error(file_) != SF_ERR_NO_ERROR || ends_early()) {
        why = damaged();
        return false;
    }
    if (!pass_on(nullptr, 0, why)) return false;
    const WavFormat format{static_cast<uint16_t>(kept_), 16, rate_hz_};
    const auto header = wav_header(format, static_cast<uint32_t>(wav_.size() - wav_header_bytes));
    std::copy(header.begin(), header.end(), wav_.begin());
    return true;
}

bool Converter::start_resampler(std::string& why) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(info_.samplerate, rate_hz_, kept_, &error, &io, &quality, nullptr);
    if (!soxr_) why = std::string("the resampler cannot start: ") + soxr_strerror(error);
    return soxr_ != nullptr;
}

void Converter::reserve_image() {
    if (info_.frames <= 0 || info_.frames == SF_COUNT_MAX) return;
    const double frames = static_cast<double>(info_.frames) * rate_hz_ / info_.samplerate;
    const double bytes = frames * kept_ * 2 + wav_header_bytes;
    wav_.reserve(static_cast<size_t>(std::min(bytes, double(reserved_bytes_at_most))));
}

// The next frames, of the kept channels only; 0 at the end or after an error.
size_t Converter::read_block() {
    const sf_count_t frames =
        sf_readf_float(file_, in_.data(), static_cast<sf_count_t>(in_.size()) / info_.channels);
    if (frames <= 0) return 0;
    frames_read_ += frames;
    if (info_.channels > kept_)
        for (sf_count_t f = 0; f < frames; ++f)
            std::copy_n(&in_[f * info_.channels], kept_, &in_[f * kept_]);
    return static_cast<size_t>(frames);
}

// in nullptr: the end of the input, when the resampler hands over what it holds.
bool Converter::pass_on(const float* in, size_t frames, std::string& why) {
    if (soxr_) return resample(in, frames, why);
    return append(in, frames, why);
}

bool Converter::resample(const float* in, size_t frames, std::string& why) {
    const size_t room = out_.size() / kept_;
    for (;;) {
        size_t used = 0, made = 0;
        if (const soxr_error_t error =
                soxr_process(soxr_, in, frames, &used, out_.data(), room, &made)) {
            why = std::string("the resampler failed: ") + soxr_strerror(error);
            return false;
        }
        if (!append(out_.data(), made, why)) return false;
        if (in) {
            in += used * kept_;
            frames -= used;
        }
        // A full output may leave more to come; at the end only an empty one says it is all out.
        if (frames == 0 && (in ? made < room : made == 0)) return true;
    }
}

// A sample in -1 .. 1 as 16-bit, rounded half away from 0; overloads are clipped, and a NaN
// (which fails every comparison) is taken as the lowest value.
int16_t pcm16(float sample) {
    float scaled = sample * 32768.0f;
    scaled = scaled > -32768.0f ? scaled : -32768.0f;
    scaled = scaled < 32767.0f ? scaled : 32767.0f;
    return static_cast<int16_t>(scaled + (scaled < 0 ? -0.5f : 0.5f));
}

bool Converter::append(const float* samples, size_t frames, std::string& why) {
    const size_t n = frames * kept_;
    const size_t at = wav_.size();
    if (at - wav_header_bytes + 2 * n > data_bytes_at_most) {
        why = "longer than 4 GiB of 16-bit samples";
        return false;
    }
    wav_.resize(at + 2 * n);
    uint8_t* p = wav_.data() + at;
    for (size_t k = 0; k < n; ++k) put_le16(p + 2 * k, static_cast<uint16_t>(pcm16(samples[k])));
    return true;
}

// Every stated length is exact but an MP3's, which may be estimated from its first frames.
bool Converter::length_stated() const {
    return info_.frames != SF_COUNT_MAX && (info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

bool Converter::ends_early() const {
    return length_stated() && frames_read_ < info_.frames;
}

std::string Converter::damaged() const {
    const auto seconds = [&](sf_count_t frames) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2fsec", static_cast<double>(frames) / info_.samplerate);
        return std::string(text);
    };
    std::string text = "damaged after " + seconds(frames_read_);
    if (length_stated()) text += " of " + seconds(info_.frames);
    if (sf_error(file_) != SF_ERR_NO_ERROR) text += ": " + in_program_words(sf_strerror(file_));
    return text;
}

bool convert(const char* path, std::vector<uint8_t>& wav, std::string& source, std::string& why) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        why = open_refusal();
        return false;
    }
    bool made = false;
    if (info.channels < 1 || info.samplerate < 1)
        why = "no channels or no rate";
    else
        made = Converter(file, info, wav).run(why);
    if (const int error = sf_close(file); error != SF_ERR_NO_ERROR && made) {
        why = in_program_words(sf_error_number(error));
        made = false;
    }
    if (made)
        source = source_word(info.format);
    else
        std::vector<uint8_t>().swap(wav);
    return made;
}

} // namespace

const SoundImporter sndfile_importer = {"sndfile", convert};

uint32_t imported_rate_hz(uint32_t rate_hz) {
    while (rate_hz > highest_rate_hz) rate_hz /= 2;
    return rate_hz;
}
