// The host tests run: no window, input from a script, screenshots, on virtual time.
#pragma once
#include "platform/host.h"

extern const Host headless_host;

// Whether the program last asked for the system cursor to be shown.
bool headless_pointer_shown();
