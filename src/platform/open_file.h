// Files the machine reads from outside: opened only when they are regular files, without
// blocking on a FIFO or a device, and named as a terminal can show them.
#pragma once
#include <cstdio>
#include <string>

// A descriptor for reading path, or -1 with why: the system's reason ("no such file or
// directory", "permission denied", ...), or the kind of file it is ("a FIFO", "a
// directory", "a device", "a socket").
int open_regular_fd(const char* path, std::string& why);
// The system's reason for error, in the program's words ("no space left on device").
std::string system_reason(int error);
// The same as a stream.
std::FILE* open_regular_file(const char* path, std::string& why);
// The text with every control character, and every byte that is not part of valid UTF-8,
// written as \xNN, so that a name cannot move the terminal's cursor or change its colours.
std::string printable(const char* text);
