// What the machine is told to run on: the environment's FFTSCOPE_ variables, read in one
// place at start-up and handed to the host and the audio backend as they open. An empty
// text is a variable that is not set.
#pragma once
#include <string>

struct machine_config {
    std::string video = "sdl"; // FFTSCOPE_VIDEO: the host, by name
    std::string audio;         // FFTSCOPE_AUDIO: the backend; empty: sdl, or file when headless
    std::string audio_in;      // FFTSCOPE_AUDIO_IN: what the file backend's input hears
    std::string audio_out;     // FFTSCOPE_AUDIO_OUT: where the file backend writes
    std::string audio_input;   // FFTSCOPE_AUDIO_INPUT: the capture device, by name
    std::string audio_output;  // FFTSCOPE_AUDIO_OUTPUT: the playback device, by name
    std::string script;        // FFTSCOPE_SCRIPT: the headless host's input
    std::string shot;          // FFTSCOPE_SHOT: the screen as PNG at the end
    bool until_quit = false;   // headless: the run ends when the program quits, not the script
};

machine_config machine_config_from_environment();

// The audio backend the configuration names, its default filled in.
std::string audio_backend_name(const machine_config& config);
