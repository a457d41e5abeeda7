// The spectrum of a real block: one complex transform of half the length, then the
// separation of the two interleaved real halves.
#include "fft/real_transform.h"

#include <cmath>

#include "audio/sb_lib.h"
#include "fft/fft_anal.h"
#include "fft/fft_anal_internal.h"
#include "state/state.h"

namespace fftscope {

void makeFFT() {
    const auto n = static_cast<int32_t>(dLen);
    // Each centred sample goes into both arrays: the transform then sees every sample
    // twice in succession.
    for (int32_t j = 0; j < n; ++j) {
        real[j] = static_cast<double>(aligned[j]) - 128.0;
        imag[j] = real[j];
    }
    real[n] = 0.0;
    imag[n] = 0.0;
    sing(real, imag, n, n, n, -1);
    realtr(real, imag, n, -1);
}

// (cn, sn) runs through cos and sin of pi j / n by the corrected recurrence. The results
// are twice the usual coefficients: there is no factor 0.5.
void realtr(double* a, double* b, int32_t n, int16_t isn) {
    const int32_t nh = n / 2;
    double sd = 1.5707963267948966 / n;
    const double cd = 2.0 * std::sin(sd) * std::sin(sd);
    sd = std::sin(sd + sd);
    double sn = 0.0;
    double cn = 1.0;
    if (isn < 0) {
        a[n] = a[0];
        b[n] = b[0];
    } else {
        cn = -1.0;
        sd = -sd;
    }
    for (int32_t j = 0; j <= nh; ++j) {
        const int32_t k = n - j;
        const double aa = a[j] + a[k], ba = b[j] + b[k];
        const double bb = b[j] - b[k], ab = a[k] - a[j];
        const double re = cn * ba + sn * ab;
        const double em = -sn * ba + cn * ab;
        // For j = k (n even, j = n/2) the later stores win.
        b[k] = em - bb;
        b[j] = em + bb;
        a[k] = aa - re;
        a[j] = aa + re;
        rotate_step(cn, sn, cd, sd);
    }
}

} // namespace fftscope
