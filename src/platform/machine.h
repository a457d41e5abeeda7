// The machine's link to its host: the clock, and the poll that every device runs.
#pragma once
#include <cstdint>
#include <string>

struct Host;

constexpr uint64_t display_frame_us = 1000000 / 60;

// The clock starts again, on the opened host's time (or virtual time without one).
void machine_run_on(const Host* opened);
// For tests: the machine on virtual time with no host at all.
void machine_start_bare();
const Host* machine_host();

uint64_t machine_now_us();
void machine_sleep_until_us(uint64_t t);
void machine_sleep_us(uint64_t us);

// A block of audio has been recorded or played: the loop that moved it is paced by the
// audio, and is never held to the display's rate.
void machine_audio_block_moved();

enum class poll_source : uint8_t { keyboard, mouse, device };

// Run by every poll of the keyboard, the mouse and the devices: takes the host's events,
// shows the screen when it changed (at most once per display frame), and holds a loop that
// polls the keyboard or the mouse without ever waiting to one pass per display frame.
void machine_poll(poll_source source = poll_source::device);

// The host's side: the user closed the window (or the script ended). Runs the close
// handler, which the program sets to its own exit; without one the process exits 0.
void machine_request_close();
void machine_set_close_handler(void (*handler)());

// An output the machine was asked for (a screenshot, the audio written to a file) could
// not be written, after one line on stderr said so: the run still ends as it was asked,
// then with status 1 rather than 0.
void machine_note_failure();
bool machine_failed();

void machine_show_pointer(bool shown);
// The window's title, where the host has one.
void machine_set_title(const char* title);

// Files the user dropped on the window, kept in the order they came until the program
// takes them.
void machine_drop_file(const char* path);
// Takes the oldest dropped file, if any: true with its path in path.
bool machine_take_dropped_file(std::string& path);
// A dropped file waits to be taken: it ends a wait for a key as a key would.
bool machine_file_dropped();
bool machine_keys_can_come();
