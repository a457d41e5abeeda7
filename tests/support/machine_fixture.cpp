#include "support/machine_fixture.h"

#include "display/graphics.h"
#include "platform/arena.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/ports.h"

void reset_machine() {
    machine_start_bare();
    arena_reset();
    ports_reset();
    kbd_reset();
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
}
