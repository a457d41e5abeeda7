// Vectors of doubles for the transform's kernels, and their loads and stores.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace fftscope {

// Butterflies go one at a time on doubles, or on two or four neighbours at once: the same
// operations on each value either way, so the same bits. Vectors of two are the compiler's
// generic extension and build for every target; the routines on vectors of four are AVX's,
// built on x86-64 only and chosen there at run time.
using pair2 = double __attribute__((vector_size(16)));
#if defined(__x86_64__) && !defined(FFTSCOPE_NO_VECTORS)
#define FFTSCOPE_AVX 1
using quad4 = double __attribute__((vector_size(32)));
// Vectors of four pass by value only between always-inlined routines, never across a call.
#pragma GCC diagnostic ignored "-Wpsabi"
#else
#define FFTSCOPE_AVX 0
#endif

template <typename V> [[gnu::always_inline]] inline V load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V> [[gnu::always_inline]] inline void store(double* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Vectors whose lanes lie d elements apart, value by value.
template <typename V> [[gnu::always_inline]] inline V load_apart(const double* p, int32_t d) {
    if constexpr (std::is_same_v<V, double>)
        return *p;
    else if constexpr (sizeof(V) == 2 * sizeof(double))
        return V{p[0], p[d]};
    else
        return V{p[0], p[d], p[2 * d], p[3 * d]};
}

template <typename V>
[[gnu::always_inline]] inline void store_apart(double* p, int32_t d, const V& v) {
    if constexpr (std::is_same_v<V, double>) {
        *p = v;
    } else {
        p[0] = v[0];
        p[d] = v[1];
        if constexpr (sizeof(V) == 4 * sizeof(double)) {
            p[2 * d] = v[2];
            p[3 * d] = v[3];
        }
    }
}

// The lanes of v in reverse order.
template <typename V> [[gnu::always_inline]] inline V reverse(const V& v) {
    if constexpr (std::is_same_v<V, double>)
        return v;
    else if constexpr (sizeof(V) == 2 * sizeof(double))
        return __builtin_shufflevector(v, v, 1, 0);
    else
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// Calls each.operator()<W>(q) for q from 0 to count - 1, W a vector of the values from q
// on: of V where neighbours are taken together, then of two, the rest one by one.
template <typename V, typename Each>
[[gnu::always_inline]] inline void in_vectors(int32_t count, bool neighbours, const Each& each) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    int32_t q = 0;
    if (neighbours) {
        for (; q + lanes <= count; q += lanes) each.template operator()<V>(q);
        if constexpr (lanes > 2)
            for (; q + 2 <= count; q += 2) each.template operator()<pair2>(q);
    }
    for (; q < count; ++q) each.template operator()<double>(q);
}

#if FFTSCOPE_AVX
// Four vectors of four as the rows of a matrix, transposed.
[[gnu::always_inline]] inline void transpose_4(quad4 (&v)[4]) {
    const quad4 t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6);
    const quad4 t1 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
    const quad4 t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
    const quad4 t3 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
#endif

} // namespace fftscope
