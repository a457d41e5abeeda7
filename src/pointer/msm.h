// The layer over the mouse driver (interrupt 33h). Every operation but msm_init does
// nothing while mouse is 0.
#pragma once
#include <cstdint>

namespace fftscope {

extern int16_t mshow;
extern int16_t msm_stat, msm_nbuts;
extern int16_t msm_xpos, msm_ypos, msm_butpress;
extern int16_t msm_butstat, msm_pcount, msm_lxpos, msm_lypos;
extern void* msm_buf;
extern int16_t msmdelay;

// The layer's values before any call: no pointer, nothing saved, the 50 ms double click.
void reset_msm();
int16_t msm_init();
void msm_show();
void msm_hide();
int16_t msm_getpos();
void msm_setpos(int16_t x, int16_t y);
int16_t msm_getbut(int16_t button);
int16_t msm_getrel(int16_t button);
void msm_hlim(int16_t min, int16_t max);
void msm_vlim(int16_t min, int16_t max);
void msm_txtcur(int16_t type, int16_t screen_mask, int16_t cursor_mask);
uint8_t msm_save();
void msm_restore();
uint8_t msm_chkdbl(int16_t button);

} // namespace fftscope
