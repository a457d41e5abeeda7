// The host users run: a real SDL window with its keyboard and mouse, on the host's clock.
#pragma once
#include "platform/host.h"

extern const Host sdl_host;
