// The state that the transform's driver, passes and permutation share, set up afresh by
// every call of sing. Positions count from 1 in every table and array.
#pragma once
#include <cstdint>

#include "fft/fft_anal_internal.h"

namespace fftscope {

// The odd-factor tables hold this many entries, and so many values move through at and bt
// at a time in the permutation.
constexpr int32_t max_factor = 23;
// Room for the digit permutation of the square-free factors: their product at most 210.
constexpr int32_t max_square_free = 209;

extern int32_t np[max_square_free];
extern double at[max_factor], bt[max_factor];
// cos and sin of the multiples of rad / jf, kept while the next general factor is the same.
extern double ck[max_factor], sk[max_factor];
extern double c72, s72, s120, rad, radf;
// The rotation increment of the current pass: cd = 1 - cos 2t, sd = sin 2t.
extern double sd, cd;
extern int16_t inc;
extern int32_t nt, ks, kspan, nn, jc, kk, i, jf, flag;

// Moves the state on to the next pass: its rotation increment, its first start and its
// place in the factor list. The driver calls it before every pass, and a pass that does the
// next ones in the same sweep calls it for them.
void begin_pass();
// The passes and the permutation, each on the real and imaginary arrays.
void radix_2(double* a, double* b);
void radix_4(int16_t isn, double* a, double* b);
void fac_imp(double* a, double* b);
void permute(int32_t ntot, int32_t n, double* a, double* b);

// Writes the message on standard output and ends the program with status.
[[noreturn]] void refuse(const char* message, int status);

} // namespace fftscope
