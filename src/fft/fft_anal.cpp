// Singleton's mixed-radix transform, in place. The planner (plan.cpp) works out a
// length's passes once; the driver here walks them, each pass (radix_2.cpp, radix_4.cpp,
// radix_odd.cpp) reading its descriptor, and ends with the permutation (permute.cpp).
#include "fft/fft_anal.h"

#include <cstdio>
#include <cstdlib>

#include "fft/plan.h"
#include "fft/vectors.h"

namespace fftscope {

[[noreturn]] void refuse(const char* message, int status) {
    std::fputs(message, stdout);
    std::exit(status);
}

// Square roots of the square factors first, then the square-free rest, then the roots again
// in reverse: the list is symmetric but for its middle.
Factors fac_des(int32_t n) {
    Factors f{};
    const auto append = [&f](int32_t factor) { f.nfac[f.m++] = factor; };
    int32_t k = n;
    while (k % 16 == 0) {
        append(4);
        k /= 16;
    }
    // 64-bit: the trial divisor and its square may step past INT32_MAX for a large prime.
    int64_t j = 3;
    int64_t jj = 9;
    do {
        while (k % jj == 0) {
            append(static_cast<int32_t>(j));
            k = static_cast<int32_t>(k / jj);
        }
        j += 2;
        jj = j * j;
    } while (jj <= k);
    if (k <= 4) {
        f.kt = f.m;
        if (k > 1) append(k);
    } else {
        if (k % 4 == 0) {
            append(2);
            k /= 4;
        }
        f.kt = f.m;
        j = 2;
        do {
            if (k % j == 0) {
                append(static_cast<int32_t>(j));
                k = static_cast<int32_t>(k / j);
            }
            j = ((j + 1) / 2) * 2 + 1;
        } while (j <= k);
    }
    for (int32_t root = f.kt; root >= 1; --root) append(f.nfac[root - 1]);
    return f;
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

void sing_routed(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn,
                 uint32_t routes) {
    if (n < 2) refuse("n too small\n\r", 1);
    Plan plan;
    plan_transform(plan, ntot, n, nspan, isn, routes);
    const Course& c = *plan.course;
    for (int32_t i = 0; i < c.factors.m; i += c.pass[i].covers) {
        const Pass& p = c.pass[i];
        if (p.factor == 2) {
            radix_2(plan, p, a, b);
        } else if (p.factor == 4) {
            radix_4(plan, p, a, b);
        } else {
            fac_imp(plan, p, a, b);
        }
    }
    permute(plan, a, b);
}

void sing(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn) {
    sing_routed(a, b, ntot, n, nspan, isn, all_routes);
}

} // namespace fftscope
