// The spectrum of a real block: one complex transform of half the length, then the
// separation of the two interleaved real halves.
#include "fft/real_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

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
// succession. Two at a time in vectors, converted exactly. Weighted, each sample times its
// weight, the same product at every vector width; the plain block is multiplied by nothing.
template <bool weighted>
static void centre_pairs(double* __restrict re, double* __restrict im, const uint8_t* __restrict s,
                         const double* __restrict w, int32_t n) {
    int32_t j = 0;
    for (; j + 2 <= n; j += 2) {
        pair2 v = pair2{static_cast<double>(s[j]), static_cast<double>(s[j + 1])} - 128.0;
        if constexpr (weighted) v *= load<pair2>(w + j);
        store(re + j, v);
        store(im + j, v);
    }
    for (; j < n; ++j) {
        re[j] = static_cast<double>(s[j]) - 128.0;
        if constexpr (weighted) re[j] *= w[j];
        im[j] = re[j];
    }
}

#if FFTSCOPE_AVX
// Four at a time: widened to 32 bits and converted whole.
template <bool weighted>
[[gnu::target("avx")]] static void centre_avx(double* __restrict re, double* __restrict im,
                                              const uint8_t* __restrict s,
                                              const double* __restrict w, int32_t n) {
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        int32_t four;
        std::memcpy(&four, s + j, sizeof four);
        __m256d v = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))),
                                  _mm256_set1_pd(128.0));
        if constexpr (weighted) v = _mm256_mul_pd(v, _mm256_loadu_pd(w + j));
        _mm256_storeu_pd(re + j, v);
        _mm256_storeu_pd(im + j, v);
    }
    centre_pairs<weighted>(re + j, im + j, s + j, weighted ? w + j : nullptr, n - j);
}
#endif

static void centre(double* re, double* im, const uint8_t* s, const double* w, int32_t n) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        w ? centre_avx<true>(re, im, s, w, n) : centre_avx<false>(re, im, s, w, n);
        return;
    }
#endif
    w ? centre_pairs<true>(re, im, s, w, n) : centre_pairs<false>(re, im, s, w, n);
}

void spectrum_of_block(const uint8_t* samples, uint32_t length, const double* weights) {
    const auto n = static_cast<int32_t>(length);
    centre(real, imag, samples, weights, n);
    sing(real, imag, n, n, n, -1);
    realtr(real, imag, n, -1);
}

// Sample 2j goes into re[j] and sample 2j + 1 into im[j], centred and, with w, weighed:
// the same product at every vector width. Two pairs at a time, split by a shuffle.
static void centre_split_pairs(double* __restrict re, double* __restrict im,
                               const uint8_t* __restrict s, const double* __restrict w,
                               int32_t half) {
    int32_t j = 0;
    for (; j + 2 <= half; j += 2) {
        const uint8_t* four = s + 2 * j;
        pair2 a = pair2{static_cast<double>(four[0]), static_cast<double>(four[1])} - 128.0;
        pair2 b = pair2{static_cast<double>(four[2]), static_cast<double>(four[3])} - 128.0;
        if (w) {
            a *= load<pair2>(w + 2 * j);
            b *= load<pair2>(w + 2 * j + 2);
        }
        store(re + j, __builtin_shufflevector(a, b, 0, 2));
        store(im + j, __builtin_shufflevector(a, b, 1, 3));
    }
    for (; j < half; ++j) {
        re[j] = static_cast<double>(s[2 * j]) - 128.0;
        im[j] = static_cast<double>(s[2 * j + 1]) - 128.0;
        if (w) re[j] *= w[2 * j], im[j] *= w[2 * j + 1];
    }
}

#if FFTSCOPE_AVX
// Eight samples at a time, widened and converted whole, then split.
[[gnu::target("avx")]] static void centre_split_avx(double* __restrict re, double* __restrict im,
                                                    const uint8_t* __restrict s,
                                                    const double* __restrict w, int32_t half) {
    const __m256d middle = _mm256_set1_pd(128.0);
    int32_t j = 0;
    for (; j + 4 <= half; j += 4) {
        int64_t eight;
        std::memcpy(&eight, s + 2 * j, sizeof eight);
        const __m128i bytes = _mm_cvtsi64_si128(eight);
        __m256d lo = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes)), middle);
        __m256d hi =
            _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4))), middle);
        if (w) {
            lo = _mm256_mul_pd(lo, _mm256_loadu_pd(w + 2 * j));
            hi = _mm256_mul_pd(hi, _mm256_loadu_pd(w + 2 * j + 4));
        }
        // (0 1 4 5) and (2 3 6 7), whose even lanes are the even samples.
        const __m256d first = _mm256_permute2f128_pd(lo, hi, 0x20);
        const __m256d second = _mm256_permute2f128_pd(lo, hi, 0x31);
        _mm256_storeu_pd(re + j, _mm256_unpacklo_pd(first, second));
        _mm256_storeu_pd(im + j, _mm256_unpackhi_pd(first, second));
    }
    centre_split_pairs(re + j, im + j, s + 2 * j, w ? w + 2 * j : nullptr, half - j);
}
#endif

static void centre_split(double* re, double* im, const uint8_t* s, const double* w, int32_t half) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        centre_split_avx(re, im, s, w, half);
        return;
    }
#endif
    centre_split_pairs(re, im, s, w, half);
}

// The doubled sequence's transform at bin k is twice the samples' own times
// 1 + exp(-i pi k / n): its halves lie half a sample apart. Those factors for k = 0 .. n / 2,
// real parts then imaginary ones, worked out when the length changes.
static double doubling[2 * (spectrum_elements / 2 + 1)];
static uint32_t doubling_length;

static const double* doubling_of(uint32_t n) {
    const uint32_t values = n / 2 + 1;
    if (doubling_length != n) {
        for (uint32_t k = 0; k < values; ++k) {
            const double angle = std::numbers::pi * k / n;
            doubling[k] = 1.0 + std::cos(angle);
            doubling[values + k] = -std::sin(angle);
        }
        doubling_length = n;
    }
    return doubling;
}

// Element k of re and im times (fr[k], fi[k]), for k below count.
template <typename V>
[[gnu::always_inline]] static inline void turn_sweep(double* __restrict re, double* __restrict im,
                                                     const double* __restrict fr,
                                                     const double* __restrict fi, int32_t count) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    int32_t k = 0;
    for (; k + lanes <= count; k += lanes) {
        const V x = load<V>(re + k), y = load<V>(im + k);
        const V c = load<V>(fr + k), s = load<V>(fi + k);
        store(re + k, x * c - y * s);
        store(im + k, x * s + y * c);
    }
    for (; k < count; ++k) {
        const double x = re[k], y = im[k];
        re[k] = x * fr[k] - y * fi[k];
        im[k] = x * fi[k] + y * fr[k];
    }
}

#if FFTSCOPE_AVX
[[gnu::target("avx")]] static void turn_avx(double* re, double* im, const double* fr,
                                            const double* fi, int32_t count) {
    turn_sweep<quad4>(re, im, fr, fi, count);
}
#endif

static void turn(double* re, double* im, const double* fr, const double* fi, int32_t count) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        turn_avx(re, im, fr, fi, count);
        return;
    }
#endif
    turn_sweep<pair2>(re, im, fr, fi, count);
}

void spectrum_of_samples(const uint8_t* samples, uint32_t length, const double* weights) {
    const auto half = static_cast<int32_t>(length / 2);
    centre_split(real, imag, samples, weights, half);
    sing(real, imag, half, half, half, -1);
    realtr(real, imag, half, -1);
    const double* factors = doubling_of(length);
    turn(real, imag, factors, factors + half + 1, half + 1);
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
