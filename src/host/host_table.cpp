#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"
#include "platform/host.h"

const Host* const host_table[] = {&sdl_host, &headless_host, nullptr};
