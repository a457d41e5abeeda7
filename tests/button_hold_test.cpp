// A step button held down, in the program's own process on the headless host: the first
// step comes 150 ms after the press is seen, then one every 50 ms.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/dispatch.h"
#include "app/params.h"
#include "app/startup.h"
#include "display/buttons.h"
#include "display/layout.h"
#include "host/headless/screen_reader.h"
#include "host/png/png_shot.h"
#include "platform/machine.h"
#include "pointer/msm.h"
#include "state/state.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"

namespace {

std::string start_frequency_in(const std::string& shot) {
    static screen_image pixels;
    if (!png_shot_read(shot.c_str(), pixels)) return "no shot";
    return screen_read_text(pixels, 20, 402, 24);
}

TEST(ButtonHold, FirstStepComes150msAfterThePressThenEvery50ms) {
    // Shots at the end of the 150 ms wait, just after the first step, and just after the
    // second: a pump comes at the end of every wait and each display frame within one.
    const std::string before = process_scratch_path("before.png");
    const std::string first = process_scratch_path("first.png");
    const std::string second = process_scratch_path("second.png");
    const std::string script = process_scratch_path("hold.txt");
    std::ofstream(script) << "move 225 399\npress\nwait 150\nshot " << before << "\nwait 17\nshot "
                          << first << "\nwait 50\nshot " << second
                          << "\nwait 100\nrelease\nwait 100000\n";
    reset_machine();
    start_headless_machine(script);
    fftscope::mouse = fftscope::msm_init();
    fftscope::fill_butn();
    fftscope::draw_screen();
    fftscope::show_stats(0);

    fftscope::chk_butns(); // returns once the button is let go
    machine_start_bare();

    EXPECT_EQ(start_frequency_in(before), "Start Frequency:     0Hz");
    EXPECT_EQ(start_frequency_in(first), "Start Frequency:    50Hz");
    EXPECT_EQ(start_frequency_in(second), "Start Frequency:   100Hz");
}

} // namespace
