// What the machine asks of a host: a screen to show, events to take, a clock.
#pragma once
#include <cstdint>

struct machine_config;

struct Host {
    const char* name;
    const char* description;
    bool (*open)(const machine_config&);  // false after printing why
    void (*close)();                      // at exit: last screenshot, release the window
    void (*pump)();                       // feed keys, pointer and close requests to the machine
    void (*present)();                    // show the framebuffer
    uint64_t (*now_us)();                 // nullptr: the machine's virtual clock
    void (*sleep_until_us)(uint64_t t);   // nullptr: the virtual clock jumps to t
    void (*show_pointer)(bool shown);     // the system cursor over the window
    bool (*keys_can_come)();              // false once no further key can arrive
    void (*set_title)(const char* title); // the window's title, UTF-8
};
