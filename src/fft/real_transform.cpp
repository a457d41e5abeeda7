// The spectrum of a real block: one complex transform of half the length, then the
// separation of the two interleaved real halves.
#include "fft/real_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fft/factor_store.h"
#include "fft/fft_anal.h"
#include "fft/fft_anal_internal.h"
#include "fft/vectors.h"
#include "state/state.h"

#if FFTSCOPE_AVX
#include <immintrin.h>
#endif

namespace fftscope {

// Each centred sample goes into both arrays: the transform then sees every sample twice in
// succession. Two at a time in vectors, converted exactly.
static void centre_pairs(double* __restrict re, double* __restrict im, const uint8_t* __restrict s,
                         int32_t n) {
    int32_t j = 0;
    for (; j + 2 <= n; j += 2) {
        const pair2 v = pair2{static_cast<double>(s[j]), static_cast<double>(s[j + 1])} - 128.0;
        store(re + j, v);
        store(im + j, v);
    }
    for (; j < n; ++j) {
        re[j] = static_cast<double>(s[j]) - 128.0;
        im[j] = re[j];
    }
}

#if FFTSCOPE_AVX
// Four at a time: widened to 32 bits and converted whole.
[[gnu::target("avx")]] static void centre_avx(double* __restrict re, double* __restrict im,
                                              const uint8_t* __restrict s, int32_t n) {
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        int32_t four;
        std::memcpy(&four, s + j, sizeof four);
        const __m256d v = _mm256_sub_pd(
            _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))), _mm256_set1_pd(128.0));
        _mm256_storeu_pd(re + j, v);
        _mm256_storeu_pd(im + j, v);
    }
    centre_pairs(re + j, im + j, s + j, n - j);
}
#endif

// A window's weights go on a path of their own, the plain block's stays as it was, bit for
// bit. Each centred sample times its weight: the same product at every vector width.
static void centre_weighted_pairs(double* __restrict re, double* __restrict im,
                                  const uint8_t* __restrict s, const double* __restrict w,
                                  int32_t n) {
    int32_t j = 0;
    for (; j + 2 <= n; j += 2) {
        const pair2 v = (pair2{static_cast<double>(s[j]), static_cast<double>(s[j + 1])} - 128.0) *
                        load<pair2>(w + j);
        store(re + j, v);
        store(im + j, v);
    }
    for (; j < n; ++j) {
        re[j] = (static_cast<double>(s[j]) - 128.0) * w[j];
        im[j] = re[j];
    }
}

#if FFTSCOPE_AVX
[[gnu::target("avx")]] static void centre_weighted_avx(double* __restrict re, double* __restrict im,
                                                       const uint8_t* __restrict s,
                                                       const double* __restrict w, int32_t n) {
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        int32_t four;
        std::memcpy(&four, s + j, sizeof four);
        const __m256d centred = _mm256_sub_pd(
            _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))), _mm256_set1_pd(128.0));
        const __m256d v = _mm256_mul_pd(centred, _mm256_loadu_pd(w + j));
        _mm256_storeu_pd(re + j, v);
        _mm256_storeu_pd(im + j, v);
    }
    centre_weighted_pairs(re + j, im + j, s + j, w + j, n - j);
}
#endif

static void centre(double* re, double* im, const uint8_t* s, const double* w, int32_t n) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        w ? centre_weighted_avx(re, im, s, w, n) : centre_avx(re, im, s, n);
        return;
    }
#endif
    w ? centre_weighted_pairs(re, im, s, w, n) : centre_pairs(re, im, s, n);
}

void spectrum_of_block(const uint8_t* samples, uint32_t length, const double* weights) {
    const auto n = static_cast<int32_t>(length);
    centre(real, imag, samples, weights, n);
    real[n] = 0.0;
    imag[n] = 0.0;
    sing(real, imag, n, n, n, -1);
    realtr(real, imag, n, -1);
}

// The factors (cn, sn) are worked out in runs of this many, where the store has no room.
constexpr int32_t realtr_run = 64;

// Records count values of the recurrence from (cn, sn) on, cosines in c and sines in s.
static void next_turns(double* c, double* s, int32_t count, double& cn, double& sn, double cd,
                       double sd) {
    for (int32_t q = 0; q < count; ++q) {
        c[q] = cn;
        s[q] = sn;
        rotate_step(cn, sn, cd, sd);
    }
}

// The pairs j, n - j for j = j0 .. j0 + count - 1, turned by (c, s)[j - j0]; vectors of V
// while every j of a vector lies below n - j of every lane, j < distinct. The results are
// twice the usual coefficients: there is no factor 0.5.
template <typename V>
[[gnu::always_inline]] static inline void
separate(double* __restrict a, double* __restrict b, int32_t n, int32_t j0, int32_t count,
         int32_t distinct, const double* c, const double* s) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    int32_t q = 0;
    for (; q + lanes <= count && j0 + q + lanes <= distinct; q += lanes) {
        const int32_t j = j0 + q, k = n - j - (lanes - 1);
        const V aj = load<V>(a + j), bj = load<V>(b + j);
        const V ak = reverse(load<V>(a + k)), bk = reverse(load<V>(b + k));
        const V cn = load<V>(c + q), sn = load<V>(s + q);
        const V aa = aj + ak, ba = bj + bk, bb = bj - bk, ab = ak - aj;
        const V re = cn * ba + sn * ab;
        const V em = -sn * ba + cn * ab;
        store(b + k, reverse(em - bb));
        store(b + j, em + bb);
        store(a + k, reverse(aa - re));
        store(a + j, aa + re);
    }
    if constexpr (lanes > 2) {
        separate<pair2>(a, b, n, j0 + q, count - q, distinct, c + q, s + q);
        return;
    }
    for (; q < count; ++q) {
        const int32_t j = j0 + q, k = n - j;
        const double aa = a[j] + a[k], ba = b[j] + b[k];
        const double bb = b[j] - b[k], ab = a[k] - a[j];
        const double re = c[q] * ba + s[q] * ab;
        const double em = -s[q] * ba + c[q] * ab;
        // For j = k (n even, j = n/2) the later stores win.
        b[k] = em - bb;
        b[j] = em + bb;
        a[k] = aa - re;
        a[j] = aa + re;
    }
}

// (cn, sn) runs through cos and sin of pi j / n by the corrected recurrence, for j = 0 to
// n / 2; the store keeps them per length and direction.
template <typename V>
[[gnu::always_inline]] static inline void realtr_sweep(double* __restrict a, double* __restrict b,
                                                       int32_t n, int16_t isn) {
    const int32_t nh = n / 2, values = nh + 1, distinct = (n + 1) / 2;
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
    const StoreKey key{n, 0, isn < 0, 0};
    auto* kept = static_cast<double*>(factors_kept(key));
    const bool fill = !kept;
    if (fill) kept = static_cast<double*>(factors_keep(key, 2 * sizeof(double) * values));
    double c_run[realtr_run], s_run[realtr_run];
    for (int32_t j0 = 0; j0 < values; j0 += realtr_run) {
        const int32_t count = std::min(realtr_run, values - j0);
        double* const c = kept ? kept + j0 : c_run;
        double* const s = kept ? kept + values + j0 : s_run;
        if (!kept || fill) next_turns(c, s, count, cn, sn, cd, sd);
        separate<V>(a, b, n, j0, count, distinct, c, s);
    }
}

#if FFTSCOPE_AVX
[[gnu::target("avx")]] static void realtr_avx(double* a, double* b, int32_t n, int16_t isn) {
    realtr_sweep<quad4>(a, b, n, isn);
}
#endif

void realtr(double* a, double* b, int32_t n, int16_t isn) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        realtr_avx(a, b, n, isn);
        return;
    }
#endif
    realtr_sweep<pair2>(a, b, n, isn);
}

} // namespace fftscope
