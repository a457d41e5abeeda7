// The machine's second decoder, on FFmpeg's libraries: what libsndfile refuses (AAC and ALAC
// in .m4a and .mp4, WMA, Opus in .mp4, and whatever else they decode), read from the
// descriptor the machine hands it, never from a path or any file it names.
#pragma once

struct SoundDecoder;

extern const SoundDecoder ffmpeg_decoder;
