#include "host/audio/sndfile_import.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/audio/import_stream.h"
#include "platform/sound_import.h"

namespace {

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

// Empty for a file of no kind libsndfile knows, and for one it took for MPEG audio and could
// not start on: it then says the file is not a regular one, which the machine has made sure
// it is, and the next decoder may know better.
std::string open_refusal() {
    const char* text = sf_strerror(nullptr);
    if (sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT || std::strstr(text, "regular file"))
        return "";
    return in_program_words(text);
}

// Every stated length is exact but an MP3's, which may be estimated from its first frames.
bool length_stated(const SF_INFO& info) {
    return info.frames > 0 && info.frames != SF_COUNT_MAX &&
           (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

// Coders whose decoders go back to a page or a frame and decode on from there: a seek lands
// near its frame, or on it with frames a rounding away from a reading's.
bool seeks_exactly(int format) {
    const int subformat = format & SF_FORMAT_SUBMASK;
    return subformat != SF_FORMAT_VORBIS && subformat != SF_FORMAT_OPUS &&
           (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

sf_count_t file_length(void* opaque) {
    return static_cast<DescriptorFile*>(opaque)->length();
}

sf_count_t seek_bytes(sf_count_t offset, int whence, void* opaque) {
    return static_cast<DescriptorFile*>(opaque)->seek(offset, whence);
}

sf_count_t read_bytes(void* to, sf_count_t n, void* opaque) {
    const ssize_t got = static_cast<DescriptorFile*>(opaque)->read(to, static_cast<size_t>(n));
    return got > 0 ? got : 0;
}

sf_count_t write_nothing(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t tell_bytes(void* opaque) {
    return static_cast<DescriptorFile*>(opaque)->at;
}

SF_VIRTUAL_IO descriptor_io = {file_length, seek_bytes, read_bytes, write_nothing, tell_bytes};

// A decoder that breaks off ends the reads early, and does not always say so: the file is
// damaged, not shorter.
class SndfileSource : public SoundSource {
  public:
    SndfileSource(std::unique_ptr<DescriptorFile> file, SNDFILE* sound, const SF_INFO& info)
        : file_(std::move(file)), sound_(sound), info_(info) {}
    ~SndfileSource() override { sf_close(sound_); }
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    long read(float* to, size_t n, std::string& why) override {
        const sf_count_t got = sf_readf_float(sound_, to, static_cast<sf_count_t>(n));
        if (got > 0) {
            at_ += got;
            return static_cast<long>(got);
        }
        if (sf_error(sound_) == SF_ERR_NO_ERROR && !(length_stated(info_) && at_ < info_.frames))
            return 0;
        why = damaged();
        return -1;
    }
    bool seek(uint64_t frame) override {
        const auto to = static_cast<sf_count_t>(frame);
        at_ = to;
        return sf_seek(sound_, to, SEEK_SET) == to;
    }

  private:
    std::string damaged() const {
        const auto rate_hz = static_cast<uint32_t>(info_.samplerate);
        std::string text = "damaged after " + seconds(static_cast<uint64_t>(at_), rate_hz);
        if (length_stated(info_))
            text += " of " + seconds(static_cast<uint64_t>(info_.frames), rate_hz);
        if (sf_error(sound_) != SF_ERR_NO_ERROR)
            text += ": " + in_program_words(sf_strerror(sound_));
        return text;
    }

    const std::unique_ptr<DescriptorFile> file_;
    SNDFILE* sound_;
    const SF_INFO info_;
    sf_count_t at_ = 0;
};

void* open_sndfile(int fd, const char*, SoundFormat& format, std::string& why) {
    SF_INFO info{};
    auto file = std::make_unique<DescriptorFile>(DescriptorFile{fd});
    SNDFILE* sound = sf_open_virtual(&descriptor_io, SFM_READ, &info, file.get());
    if (!sound) {
        why = open_refusal();
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(sound);
        why = "no channels or no rate";
        return nullptr;
    }
    format.source = source_word(info.format);
    format.source_channels = static_cast<uint16_t>(std::min(info.channels, int{UINT16_MAX}));
    format.source_rate_hz = static_cast<uint32_t>(info.samplerate);
    const bool counted = info.frames > 0 && info.frames != SF_COUNT_MAX;
    format.frames = counted ? static_cast<uint64_t>(info.frames) : 0;
    format.frames_exact = length_stated(info);
    format.seeks_exactly = seeks_exactly(info.format);
    return import_stream_open(std::make_unique<SndfileSource>(std::move(file), sound, info), format,
                              why);
}

} // namespace

const SoundDecoder sndfile_decoder = {"sndfile", open_sndfile, import_stream_read,
                                      import_stream_seek, import_stream_close};
