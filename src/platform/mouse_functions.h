// The mouse driver's interrupt and its functions, in AX: what the driver answers and what
// a program asks of it.
#pragma once
#include <cstdint>

constexpr int mouse_interrupt = 0x33;

enum mouse_function : uint16_t {
    fn_reset = 0x00,
    fn_show = 0x01,
    fn_hide = 0x02,
    fn_get_position = 0x03,
    fn_set_position = 0x04,
    fn_press_data = 0x05,
    fn_release_data = 0x06,
    fn_horizontal_limits = 0x07,
    fn_vertical_limits = 0x08,
    fn_text_cursor = 0x0A,
    fn_state_size = 0x15,
    fn_save_state = 0x16,
    fn_restore_state = 0x17,
};
