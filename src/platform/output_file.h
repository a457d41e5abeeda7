// The files a run writes (screenshots, the sound the card plays, a batch's tables): never
// over a file the run reads nor over another it writes, and never seen half written. A file
// is written under a temporary name beside its target and renamed into place when whole; a
// failure, or a terminating signal, removes the temporary and leaves the target as it was.
#pragma once
#include <cstdio>
#include <string>

// The run's files, noted before anything is written, each with the role a message names it
// by ("--batch", "FFTSCOPE_SHOT"). One file is the same as another when both exist and are
// one device and inode after their links are followed, or when neither exists and both
// paths lead to one place. A device is no file's content: any output may use /dev/null.
void note_input_file(const char* role, const std::string& path);
// "" when path is none of the inputs and none of the outputs of another role noted before,
// and it is noted; else the line saying which file it is. One role may name a file twice:
// the later write replaces the earlier.
std::string claim_output_file(const char* role, const std::string& path);
// Forgets every file noted (tests).
void forget_run_files();

struct output_file {
    std::FILE* stream = nullptr; // open while it is written
    std::string target;          // where it goes: "-", or the end of the path's links
    std::string temporary;       // empty when written straight
    int slot = -1;               // the temporary's place in the list a signal removes
};

// Opens path for writing: "-" is standard output; an existing file that is not a regular
// file (a device, a pipe) is written straight; any other (or a link's final target) under a
// temporary name in its directory, with the target's permissions. false with why in the
// program's words: the file is an input of the run, or the system's reason.
bool output_open(output_file& out, const std::string& path, std::string& why);
// Flushes the stream and renames the temporary into place: false with why, and then the
// temporary is gone.
bool output_commit(output_file& out, std::string& why);
// Removes the temporary, leaving the target as it was; standard output keeps what it was
// given, flushed.
void output_discard(output_file& out);
