// The machine's importer on libsndfile: every file it reads (WAV of any PCM width and float,
// WAV extensible, W64, RF64, AIFF, FLAC, Ogg Vorbis and Opus, MP3, ...) as 16-bit PCM of
// its first two channels, a rate above 65535 Hz resampled by libsoxr to the largest half,
// quarter, ... of it that fits.
#pragma once
#include <cstdint>

struct SoundImporter;

extern const SoundImporter sndfile_importer;

// The rate a file of rate_hz is converted to: 88200 -> 44100, 192000 -> 48000. Halving keeps
// a rate of the 44.1 and 48 kHz families in its family.
uint32_t imported_rate_hz(uint32_t rate_hz);
