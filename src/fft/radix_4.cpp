// The radix-4 pass, which turns its values by the pass's rotation factors in the same sweep.
// The second and third factors of a group are the square and cube of the first.
#include <algorithm>
#include <type_traits>

#include "fft/plan.h"
#include "fft/vectors.h"

namespace fftscope {

// The pass takes its groups in runs of this many consecutive rotation factors, so that each
// sweep through the data fills whole cache lines: one group per factor would revisit every
// line once per factor, and at spans of 4 KiB those lines evict each other. Four lines'
// worth: a longer run takes more of a line before the lines of the other array in the same
// cache set evict it.
constexpr int32_t run = 32;

// The factors of a run of groups: the first, its square and its cube.
struct Turns {
    double c1[run], s1[run], c2[run], s2[run], c3[run], s3[run];
};

// Records the factor (c, s) as entry r and steps the recurrence past it.
[[gnu::always_inline]] static inline void next_turn(Turns& t, int32_t r, double& c, double& s,
                                                    double dcos, double dsin) {
    const double c2 = c * c - s * s, s2 = 2.0 * c * s;
    t.c1[r] = c;
    t.s1[r] = s;
    t.c2[r] = c2;
    t.s2[r] = s2;
    t.c3[r] = c2 * c - s2 * s;
    t.s3[r] = c2 * s + s2 * c;
    rotate_step(c, s, dcos, dsin);
}

// The recurrence of a pass: the factor that comes next and the increment that steps it.
struct Recurrence {
    double c, s, dcos, dsin;
};

// Records count factors from the recurrence on.
static inline void next_turns(Turns& t, int32_t count, Recurrence& rec) {
    // Locals: stores into t could otherwise alias rec and lengthen the chain.
    double c = rec.c, s = rec.s;
    for (int32_t r = 0; r < count; ++r) next_turn(t, r, c, s, rec.dcos, rec.dsin);
    rec.c = c;
    rec.s = s;
}

static int32_t runs_of(const Pass& p) {
    return (p.turns + run - 1) / run;
}

int32_t radix_4_table_doubles(const Plan&, const Pass& p) {
    return runs_of(p) * static_cast<int32_t>(sizeof(Turns) / sizeof(double));
}

void radix_4_table(const Plan&, const Pass& p, double* t) {
    Turns* const runs = reinterpret_cast<Turns*>(t);
    Recurrence rec{1.0, 0.0, p.cd, p.sd};
    for (int32_t k = 0; k < runs_of(p); ++k)
        next_turns(runs[k], std::min(run, p.turns - k * run), rec);
}

// The four values of a factor-4 butterfly, real and imaginary parts, one vector each.
template <typename V> struct Quartet { V a[4], b[4]; };

// The butterfly without its rotation: out 0 is the sum, 1 to 3 the values still to be
// turned by the first, second and third factor.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void combine_4(Quartet<V>& q) {
    V akp = q.a[0] + q.a[2], akm = q.a[0] - q.a[2];
    const V ajs = q.a[1] + q.a[3], ajm = q.a[1] - q.a[3];
    V bkp = q.b[0] + q.b[2], bkm = q.b[0] - q.b[2];
    const V bjs = q.b[1] + q.b[3], bjm = q.b[1] - q.b[3];
    q.a[0] = akp + ajs;
    q.b[0] = bkp + bjs;
    q.a[2] = akp - ajs;
    q.b[2] = bkp - bjs;
    // Multiplication by -i (forward) or +i.
    if (forward) {
        q.a[1] = akm + bjm;
        q.a[3] = akm - bjm;
        q.b[1] = bkm - ajm;
        q.b[3] = bkm + ajm;
    } else {
        q.a[1] = akm - bjm;
        q.a[3] = akm + bjm;
        q.b[1] = bkm + ajm;
        q.b[3] = bkm - ajm;
    }
}

// Value j of q (1 to 3) turned by factor j of entries r on of t, in the lanes where the
// first factor's sine s1 is not zero: that factor, the first of every start, turns nothing.
template <typename V>
[[gnu::always_inline]] static inline void turn_value(Quartet<V>& q, int32_t j, const Turns& t,
                                                     int32_t r, const V& s1) {
    const double* const c[3] = {t.c1, t.c2, t.c3};
    const double* const s[3] = {t.s1, t.s2, t.s3};
    const V cj = load<V>(c[j - 1] + r), sj = load<V>(s[j - 1] + r);
    const V aj = q.a[j], bj = q.b[j];
    q.a[j] = s1 != 0.0 ? aj * cj - bj * sj : aj;
    q.b[j] = s1 != 0.0 ? aj * sj + bj * cj : bj;
}

// Factor 4 on the elements k0, k0 + span, k0 + 2 span, k0 + 3 span (and their neighbours
// for vectors), turned by factors r on of t. Forced inline: the compiler keeps it out of
// line once it has several callers, and a call costs more than the butterfly.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void butterfly_4(double* __restrict a, double* __restrict b,
                                                      int32_t k0, int32_t span, const Turns& t,
                                                      int32_t r) {
    Quartet<V> q;
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j) {
        q.a[j] = load<V>(a + k0 + j * span);
        q.b[j] = load<V>(b + k0 + j * span);
    }
    combine_4<V, forward>(q);
    store(a + k0, q.a[0]);
    store(b + k0, q.b[0]);
    const V s1 = load<V>(t.s1 + r);
    // Each value is stored as soon as it is turned, which keeps fewer vectors live.
#pragma GCC unroll 3
    for (int32_t j = 1; j < 4; ++j) {
        turn_value(q, j, t, r, s1);
        store(a + k0 + j * span, q.a[j]);
        store(b + k0 + j * span, q.b[j]);
    }
}

// One run of butterflies in every group of a start, factor r at base + r * step, in vectors
// of V when step is 1.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void
run_in_groups(double* __restrict a, double* __restrict b, int32_t base, int32_t step, int32_t span,
              int32_t kspnn, int32_t groups, const Turns& t, int32_t here) {
    for (int32_t g = 0; g < groups; ++g)
        in_vectors<V>(
            here, step == 1, [&]<typename W>(int32_t r) __attribute__((always_inline)) {
                butterfly_4<W, forward>(a, b, base + g * kspnn + r * step, span, t, r);
            });
}

// The plain sweep. Within one start the groups sharing a factor lie kspnn apart, the
// factors step apart; vectors of V take neighbouring factors where step is 1. Without kept
// factors each start works its own out, run by run, into scratch.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void
radix_4_sweep(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
    const int32_t kspnn = p.kspnn, span = p.span, turns = p.turns;
    const int32_t step = plan.jc, stride = plan.inc, groups = plan.nt / kspnn;
    const auto* const kept = reinterpret_cast<const Turns*>(p.factors);
    Turns scratch;
    for (int32_t start = 0; start < step; start += stride) {
        Recurrence rec{1.0, 0.0, p.cd, p.sd};
        for (int32_t first = 0, k = 0; first < turns; first += run, ++k) {
            const int32_t here = std::min(run, turns - first);
            if (!kept) next_turns(scratch, here, rec);
            run_in_groups<V, forward>(a, b, start + first * step, step, span, kspnn, groups,
                                      kept ? kept[k] : scratch, here);
        }
    }
}

#if FFTSCOPE_AVX
// The unturned butterflies of four groups of four neighbours, held as the rows of q: they
// go transposed, so that each vector holds one value of every group.
template <bool forward>
[[gnu::always_inline]] static inline void neighbour_butterflies_4(Quartet<quad4>& q) {
    transpose_4(q.a);
    transpose_4(q.b);
    combine_4<quad4, forward>(q);
    transpose_4(q.a);
    transpose_4(q.b);
}

// Sixteen values from k0 on as four rows of four neighbours.
[[gnu::always_inline]] static inline Quartet<quad4>
load_rows(const double* __restrict a, const double* __restrict b, int32_t k0) {
    Quartet<quad4> q;
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j) {
        q.a[j] = load<quad4>(a + k0 + 4 * j);
        q.b[j] = load<quad4>(b + k0 + 4 * j);
    }
    return q;
}

[[gnu::always_inline]] static inline void store_rows(double* __restrict a, double* __restrict b,
                                                     int32_t k0, const Quartet<quad4>& q) {
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j) {
        store(a + k0 + 4 * j, q.a[j]);
        store(b + k0 + 4 * j, q.b[j]);
    }
}

// A last pass whose groups are four neighbours each, unturned: there are no neighbouring
// factors to fill a vector, so four groups go at once. The groups left over take the one
// factor of the pass, which turns nothing.
template <bool forward>
[[gnu::always_inline]] static inline void
neighbour_groups_4(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
    const int32_t groups = plan.nt / 4;
    int32_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        Quartet<quad4> q = load_rows(a, b, 4 * g);
        neighbour_butterflies_4<forward>(q);
        store_rows(a, b, 4 * g, q);
    }
    Turns unturned;
    const Turns* t = reinterpret_cast<const Turns*>(p.factors);
    if (!t) {
        Recurrence rec{1.0, 0.0, p.cd, p.sd};
        next_turns(unturned, 1, rec);
        t = &unturned;
    }
    for (; g < groups; ++g) butterfly_4<double, forward>(a, b, 4 * g, 1, *t, 0);
}

// The last two passes on neighbours, of spans 4 and 1, in one sweep: each block of sixteen
// values goes through the first as four rows, turned, then through the second as four
// columns, with one load and store. The second turns nothing.
template <bool forward>
[[gnu::always_inline]] static inline void last_two_4(const Plan& plan, const Pass& p,
                                                     double* __restrict a, double* __restrict b) {
    Turns scratch;
    const Turns* t = reinterpret_cast<const Turns*>(p.factors);
    if (!t) {
        Recurrence rec{1.0, 0.0, p.cd, p.sd};
        next_turns(scratch, p.turns, rec);
        t = &scratch;
    }
    const quad4 s1 = load<quad4>(t->s1);
    for (int32_t k0 = 0; k0 < plan.nt; k0 += 16) {
        Quartet<quad4> q = load_rows(a, b, k0);
        combine_4<quad4, forward>(q);
#pragma GCC unroll 3
        for (int32_t j = 1; j < 4; ++j) turn_value(q, j, *t, 0, s1);
        neighbour_butterflies_4<forward>(q);
        store_rows(a, b, k0, q);
    }
}
#endif

template <typename V, bool forward>
[[gnu::always_inline]] static inline void
radix_4_kernel(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
#if FFTSCOPE_AVX
    if constexpr (std::is_same_v<V, quad4>) {
        if (p.kernel == Kernel::last_two_4) return last_two_4<forward>(plan, p, a, b);
        if (p.kernel == Kernel::neighbour_groups_4)
            return neighbour_groups_4<forward>(plan, p, a, b);
    }
#endif
    radix_4_sweep<V, forward>(plan, p, a, b);
}

#if FFTSCOPE_AVX
template <bool forward>
[[gnu::target("avx")]] static void radix_4_avx(const Plan& plan, const Pass& p,
                                               double* __restrict a, double* __restrict b) {
    radix_4_kernel<quad4, forward>(plan, p, a, b);
}
#endif

void radix_4(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
#if FFTSCOPE_AVX
    if (plan.wide) {
        plan.forward ? radix_4_avx<true>(plan, p, a, b) : radix_4_avx<false>(plan, p, a, b);
        return;
    }
#endif
    plan.forward ? radix_4_kernel<pair2, true>(plan, p, a, b)
                 : radix_4_kernel<pair2, false>(plan, p, a, b);
}

} // namespace fftscope
