// The text console. In text mode output goes to stdout; once graphics is on it is drawn
// over the graphics screen in 80 x 30 cells of 8 x 16 pixels and echoed to stderr, in
// lines that start with "fftscope: " and end with a newline.
#pragma once

constexpr int console_columns = 80;
constexpr int console_rows = 30;
constexpr int console_cell_height = 16;
constexpr int console_glyph_top = 4; // rows above the glyph inside a cell

void clrscr();
void gotoxy(int column, int row); // 1-based, as on the PC
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Waits for a key and returns its character. Returns 0 when a file is dropped (it stays
// for the program to take) and at once when no key can come any more (a headless run
// whose script has no key left).
int getch();

// Called by the graphics layer when it switches modes.
void console_set_graphics(bool on);
