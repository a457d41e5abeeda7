/*
 * Writes float samples to a sound file through libsndfile and reads files back through the
 * program's own decoder, as 16-bit samples with the format and outcome beside them.
 */
#include "support/sound_files.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include "host/audio/sndfile_import.h"
#include "platform/sound_import.h"

bool write_sound(const std::string& path, int format, int channels, int rate_hz,
                 const std::vector<float>& samples) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate_hz;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // A frame is one sample per channel: 6 samples in 2 channels make 3 frames.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_float(f, samples.data(), frames) == frames;
    // Closing comes first in the test, so the file is closed even after a short write.
    return sf_close(f) == 0 && written;
}

decoded_sound decode_sound(const std::string& path) {
    decoded_sound d;
    const int fd = ::open(path.c_str(), O_RDONLY);
    SoundFormat format;
    void* stream = fd < 0 ? nullptr : sndfile_decoder.open(fd, path.c_str(), format, d.why);
    if (stream) {
        d.channels = format.channels;
        d.rate_hz = format.rate_hz;
        std::vector<int16_t> block(4096 * 2);
        long got;
        while ((got = sndfile_decoder.read(stream, block.data(), 4096, d.why)) > 0)
            d.samples.insert(d.samples.end(), block.begin(), block.begin() + got * d.channels);
        // The loop ends at 0 for the end of the sound; a negative count leaves made false.
        d.made = got == 0;
        sndfile_decoder.close(stream);
    }
    if (fd >= 0) ::close(fd);
    return d;
}
