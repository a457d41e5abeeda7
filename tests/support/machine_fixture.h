// The machine as the unit tests start it: virtual time and no host, an empty far heap, no
// devices on the ports, an empty keyboard buffer, and a black graphics screen.
#pragma once

void reset_machine();
