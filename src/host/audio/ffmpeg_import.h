// The machine's second decoder, on FFmpeg's libraries: what libsndfile refuses (AAC and ALAC
// in .m4a and .mp4, WMA, Opus in .mp4, and whatever else they decode), read from the
// descriptor the machine hands it, never from a path or any file it names.
//
// The libraries bring a hundred more with them, whose loading would cost every start of the
// program some 60 ms: they live in a module of their own (ffmpeg_decoder.cpp), loaded the
// first time a file reaches this decoder.
#pragma once

struct SoundDecoder;

extern const SoundDecoder ffmpeg_decoder;

// The module's table, by this name.
#define FFTSCOPE_FFMPEG_DECODER "fftscope_ffmpeg_decoder"
