// The machine's decoder on libsndfile: every file it reads (WAV of any PCM width and float,
// WAV extensible, W64, RF64, AIFF, FLAC, Ogg Vorbis and Opus, MP3, ...), read from the
// descriptor the machine hands it.
#pragma once

struct SoundDecoder;

extern const SoundDecoder sndfile_decoder;
