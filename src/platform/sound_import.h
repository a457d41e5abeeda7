// Sound files of every other kind, decoded by the host's decoders a block at a time as the
// program reads them, and never held whole: the machine keeps the decoder of the file
// loaded, and the decoder of a file being loaded beside it until the load is decided.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What a decoder makes of a file: 16-bit frames of its first one or two channels at a rate
// the program holds.
struct SoundFormat {
    uint16_t channels = 0; // 1 or 2
    uint32_t rate_hz = 0;  // 1 to 65535
    // As the file states it, which may be an estimate; 0 when it does not say.
    uint64_t frames = 0;
    // True where frames is what a reading through gives, unless the file is damaged.
    bool frames_exact = false;
    // False where a seek may land near the frame asked for rather than on it, or where the
    // frames after it may differ a little from those a reading from the start gives.
    bool seeks_exactly = false;
    uint16_t source_channels = 0;
    uint32_t source_rate_hz = 0;
    // The source's samples or coding in a word: "24bit", "float", "MP3", "AAC".
    std::string source;
};

// One of the host's decoders, behind which each file it opens is a stream of its own.
struct SoundDecoder {
    const char* name;
    // A stream of the file open on fd, at its first frame, reading fd with offsets of its
    // own and never closing it; name is for a decoder that guesses by the extension.
    // nullptr with why, which is empty when the file is not of a kind the decoder knows.
    void* (*open)(int fd, const char* name, SoundFormat& format, std::string& why);
    // Up to n frames into to, interleaved: fewer only at the end, 0 there, -1 with why when
    // the file cannot be read on.
    long (*read)(void* stream, int16_t* to, size_t n, std::string& why);
    // To a frame, for the next read; false when the stream cannot go there.
    bool (*seek)(void* stream, uint64_t frame);
    void (*close)(void* stream);
};

// The decoders the machine tries in turn from here on, a table ended by nullptr; nullptr:
// none. Streams open through earlier ones are closed.
void sound_import_install(const SoundDecoder* const* decoders);

// Opens the file on fd (which the machine duplicates: the caller may close its own) through
// the first decoder that takes it. The new stream is read from then on, and the one held
// before waits until the load is decided by sound_keep or sound_drop. False with why, in
// the program's words, and nothing changed; why is empty when the machine has no decoder.
bool sound_open(int fd, const char* name, std::string& why);
// The load is done: the stream opened last is the one held, the one before it goes.
void sound_keep();
// The load is given up: the stream opened last goes, the one before it is back.
void sound_drop();
// The format of the stream read, nullptr when none is held.
const SoundFormat* sound_format();
// Up to n frames from frame on into to, interleaved, as a reading from the first frame
// would give them however the decoder seeks: fewer only at the end, 0 there, -1 with why
// when the file cannot be read on. Read through from the first frame once, it can find its
// way back to any frame exactly.
long sound_read(uint64_t frame, int16_t* to, size_t n, std::string& why);
// Every stream goes.
void sound_release();
