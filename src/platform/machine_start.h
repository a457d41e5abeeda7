// Powering the machine on: the host and the audio backend it runs on, by name from the
// tables it is handed, and its devices.
#pragma once

struct AudioDevice;
struct Host;
struct SoundDecoder;
struct machine_config;

// Opens the host config.video names from hosts (ended by nullptr), then installs the mouse
// driver and the sound card with the backend the configuration names from backends. An
// unknown name prints the choices and exits with status 1, as does a host that cannot open.
// The decoders (a table ended by nullptr) read the sound files of other kinds; nullptr: none.
void machine_start(const machine_config& config, const Host* const* hosts,
                   const AudioDevice* const* backends,
                   const SoundDecoder* const* decoders = nullptr);
