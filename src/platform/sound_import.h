// Sound files of every other kind, converted once by the host's importer into the one kind
// of WAV the program reads, and held in memory until the program lets them go.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SoundImporter {
    const char* name;
    // Converts the file at path into wav: a canonical 16-bit PCM WAV (the 44-byte header,
    // then the samples) of one or two channels at 1 to 65535 Hz, and names the source's
    // samples in one word for the file's description ("24bit", "float", "MP3"). False with
    // why, a short phrase in the program's words, and nothing made.
    bool (*convert)(const char* path, std::vector<uint8_t>& wav, std::string& source,
                    std::string& why);
};

// The importer the machine uses from here on; nullptr: none.
void sound_import_install(const SoundImporter* importer);

// Converts the file; the image it makes replaces the one held. False with why, the image
// held kept as it was; why is empty when the machine has no importer.
bool sound_import(const char* path, std::string& why);
// The image held: empty when none is.
const std::vector<uint8_t>& sound_image();
// The source's samples in one word, "" when no image is held.
const char* sound_image_source();
// The image goes, and its memory with it.
void sound_release();
