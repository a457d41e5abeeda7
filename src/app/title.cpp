/*
 * Composes the window's title from the state at the moment of the call, so it must run again
 * whenever wave, fname or a view changes.
 */
#include "app/title.h"

#include <string>

#include "audio/read_wav.h"
#include "platform/machine.h"
#include "state/state.h"
#include "state/views.h"

namespace fftscope {

void show_title() {
    std::string title = wave == 1 ? std::string("fftscope \u2014 ") + base_name(fname)
                                  : std::string("fftscope \u2014 live input");
    char views[64];
    view_name(views, sizeof views);
    if (views[0] != '\0') title += std::string(" \u2014 ") + views;
    machine_set_title(title.c_str());
}

} // namespace fftscope
