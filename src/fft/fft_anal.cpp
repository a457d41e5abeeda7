// Singleton's mixed-radix transform, in place. Positions count from 1 throughout this
// module: position k is element k - 1 of a data array or a table. Where a loop indexes the
// arrays it turns positions into elements once, at its start.
//
// This file holds the driver, the factorisation and the transform state that the passes
// (radix_2_4.cpp, radix_odd.cpp) and the permutation (permute.cpp) share; each length's
// rotation factors are kept by factor_store.cpp.
#include "fft/fft_anal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fft/factor_store.h"
#include "fft/transform_state.h"
#include "fft/vectors.h"

namespace fftscope {

int32_t nfac[23];
int32_t m;
int32_t kt;

int32_t np[max_square_free];
double at[max_factor], bt[max_factor];
double ck[max_factor], sk[max_factor];
double c72, s72, s120, rad, radf;
double sd, cd;
int16_t inc;
int32_t nt, ks, kspan, nn, jc, kk, i, jf, flag;

[[noreturn]] void refuse(const char* message, int status) {
    std::fputs(message, stdout);
    std::exit(status);
}

static void append_factor(int32_t f) {
    nfac[m++] = f;
}

// Square roots of the square factors first, then the square-free rest, then the roots again
// in reverse: the list is symmetric but for its middle.
void fac_des(int32_t n) {
    m = 0;
    int32_t k = n;
    while (k % 16 == 0) {
        append_factor(4);
        k /= 16;
    }
    // 64-bit: the trial divisor and its square may step past INT32_MAX for a large prime.
    int64_t j = 3;
    int64_t jj = 9;
    do {
        while (k % jj == 0) {
            append_factor(static_cast<int32_t>(j));
            k = static_cast<int32_t>(k / jj);
        }
        j += 2;
        jj = j * j;
    } while (jj <= k);
    if (k <= 4) {
        kt = m;
        if (k > 1) append_factor(k);
    } else {
        if (k % 4 == 0) {
            append_factor(2);
            k /= 4;
        }
        kt = m;
        j = 2;
        do {
            if (k % j == 0) {
                append_factor(static_cast<int32_t>(j));
                k = static_cast<int32_t>(k / j);
            }
            j = ((j + 1) / 2) * 2 + 1;
        } while (j <= k);
    }
    for (int32_t root = kt; root >= 1; --root) append_factor(nfac[root - 1]);
}

// The routines on vectors of four are built for AVX and run only where the processor has it.
static bool processor_has_avx() {
#if FFTSCOPE_AVX
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool wide_vectors = processor_has_avx();

// cos 72 and sin 72 degrees, sin 120 degrees: the same for every call, so worked out once.
static const double cos_72 = std::cos(6.283185307179586 / 5.0);
static const double sin_72 = std::sin(6.283185307179586 / 5.0);
static const double sin_120 = std::sqrt(0.75);

// The pass's rotation increment, from the store or worked out now by three library sines.
static void pass_increment() {
    bool fill;
    double* kept = factors_next<double>(2, fill);
    if (kept && !fill) {
        sd = kept[0];
        cd = kept[1];
        return;
    }
    sd = radf / kspan;
    cd = 2.0 * std::sin(sd) * std::sin(sd);
    sd = std::sin(sd + sd);
    if (kept) {
        kept[0] = sd;
        kept[1] = cd;
    }
}

void begin_pass() {
    pass_increment();
    kk = 1;
    ++i;
}

void sing(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn) {
    if (n < 2) refuse("n too small\n\r", 1);
    inc = isn;
    rad = 6.283185307179586;
    c72 = cos_72;
    s72 = sin_72;
    s120 = sin_120;
    if (isn < 0) {
        s72 = -s72;
        s120 = -s120;
        rad = -rad;
        inc = static_cast<int16_t>(-inc);
    }
    nt = inc * ntot;
    ks = inc * nspan;
    kspan = ks;
    nn = nt - inc;
    jc = ks / n;
    radf = jc * rad * 0.5;
    i = 0;
    jf = 0;
    flag = 0;
    fac_des(n);
    // The odd passes' tables end at 23: refuse a larger factor before any pass writes.
    for (int32_t j = 0; j < m; ++j)
        if (nfac[j] > max_factor) refuse("prime factor exceeds allowed limit of 23\n", 2);
    factors_begin(n, jc, isn < 0);
    do {
        begin_pass();
        if (nfac[i - 1] == 2) {
            radix_2(a, b);
        } else if (nfac[i - 1] == 4) {
            radix_4(isn, a, b);
        } else {
            fac_imp(a, b);
        }
    } while (flag == 0);
    factors_end();
    permute(ntot, n, a, b);
}

} // namespace fftscope
