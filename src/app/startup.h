// Start-up in its fixed order, the load of the named file, and the way out.
#pragma once

namespace fftscope {

// Every module's state at its start values: the program-wide state, the plot, the views'
// average and hold, the transport, the loader, the card's block, the panel, the table and
// the mouse layer.
void reset_program();
// Start-up, with the views the command line asked for.
void initalise();
// The two spectrum arrays from the far heap, as start-up lays them out; a message and exit
// status 0 when memory is short.
void allocate_spectrum();
// Loads the file named by fname; when it loads, shows its waveform and buttons, stopped.
void load_file();
// Loads the file named from its start in place of the one open, and names it; refused, it
// leaves the program as it was: the same file, position, range and screen.
void load_named(const char* name);
// Back to live input: the waveform and the file's details go.
void put_file_away();
[[noreturn]] void quit();

} // namespace fftscope
