// The radix-2 and radix-4 passes, which turn their values by the pass's rotation factors in
// the same sweep.
//
// The passes copy the transform state they use into locals: stores into the data arrays
// could otherwise alias the module's doubles, and locals stay in registers.
#include <algorithm>
#include <type_traits>

#include "fft/factor_store.h"
#include "fft/transform_state.h"
#include "fft/vectors.h"

namespace fftscope {

// The radix-4 pass takes its groups in runs of this many consecutive rotation factors, so
// that each sweep through the data fills whole cache lines: one group per factor would
// revisit every line once per factor, and at spans of 4 KiB those lines evict each other.
// Four lines' worth: a longer run gives the next run's recurrence more butterflies to hide
// behind, and takes more of a line before the lines of the other array in the same cache
// set evict it.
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

// Each run works out the next run's factors alongside its butterflies, a few factors after
// each vector of butterflies, spread over all its groups: the recurrence, a chain with a
// division in every step, then runs while the butterflies fill the pipelines instead of
// holding them up before or after.
struct TurnsAlongside {
    Turns& next;
    Recurrence& rec;
    int32_t count;
    int32_t per_call;
    int32_t done = 0;
    [[gnu::always_inline]] void operator()() {
        for (int32_t k = 0; k < per_call && done < count; ++k, ++done)
            next_turn(next, done, rec.c, rec.s, rec.dcos, rec.dsin);
    }
};

// The number of vectors that a run of here factors takes: of lanes values, then of two,
// the rest one by one.
static constexpr int32_t vectors_in_run(int32_t here, int32_t lanes) {
    return here / lanes + (lanes > 2 ? here % lanes / 2 + here % 2 : here % lanes);
}

// One run of butterflies from base on, factor r at base + r * step, in vectors of V when
// step is 1. While working, each vector is followed by a share of the next run's factors.
template <typename V, bool forward, bool working>
[[gnu::always_inline]] static inline void
butterfly_run(double* __restrict a, double* __restrict b, int32_t base, int32_t step, int32_t span,
              const Turns& t, int32_t here, TurnsAlongside& alongside) {
    in_vectors<V>(
        here, step == 1, [&]<typename W>(int32_t r) __attribute__((always_inline)) {
            butterfly_4<W, forward>(a, b, base + r * step, span, t, r);
            if constexpr (working) alongside();
        });
}

// The run in every group of a start.
template <typename V, bool forward, bool working>
[[gnu::always_inline]] static inline void
run_in_groups(double* __restrict a, double* __restrict b, int32_t base, int32_t step, int32_t span,
              int32_t kspnn, int32_t groups, const Turns& t, int32_t here,
              TurnsAlongside& alongside) {
    for (int32_t g = 0; g < groups; ++g)
        butterfly_run<V, forward, working>(a, b, base + g * kspnn, step, span, t, here, alongside);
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
// factors to fill a vector, so four groups go at once. t holds the one factor, which turns
// nothing.
template <bool forward>
[[gnu::always_inline]] static inline void
neighbour_groups_4(double* __restrict a, double* __restrict b, int32_t groups, const Turns& t) {
    int32_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        Quartet<quad4> q = load_rows(a, b, 4 * g);
        neighbour_butterflies_4<forward>(q);
        store_rows(a, b, 4 * g, q);
    }
    for (; g < groups; ++g) butterfly_4<double, forward>(a, b, 4 * g, 1, t, 0);
}

// The table of a pass on neighbours whose factors fit in one run: kept, or worked out into
// scratch. Moves kspan past the pass.
static const Turns& one_run_turns(Turns& scratch) {
    const int32_t turns = kspan / 4;
    kspan = turns;
    bool fill;
    Turns* const kept = factors_next<Turns>(1, fill);
    Turns& t = kept ? *kept : scratch;
    Recurrence rec{1.0, 0.0, cd, sd};
    if (!kept || fill) next_turns(t, turns, rec);
    return t;
}

// The last two passes on neighbours, of spans 4 and 1, in one sweep: each block of sixteen
// values goes through the first as four rows, turned, then through the second as four
// columns, with one load and store.
template <bool forward>
[[gnu::always_inline]] static inline void last_two_passes_4(double* __restrict a,
                                                            double* __restrict b) {
    Turns scratch[2];
    const Turns& t = one_run_turns(scratch[0]);
    begin_pass();
    // The last pass turns nothing, but takes its table all the same: the store hands tables
    // out in order, and a run on narrow vectors reads this one.
    one_run_turns(scratch[1]);
    flag = 1;
    const quad4 s1 = load<quad4>(t.s1);
    for (int32_t k0 = 0; k0 < nt; k0 += 16) {
        Quartet<quad4> q = load_rows(a, b, k0);
        combine_4<quad4, forward>(q);
#pragma GCC unroll 3
        for (int32_t j = 1; j < 4; ++j) turn_value(q, j, t, 0, s1);
        neighbour_butterflies_4<forward>(q);
        store_rows(a, b, k0, q);
    }
}
#endif

// Factor 4. The second and third rotation factors are the square and cube of the first.
// Vectors of V take neighbouring factors, which lie one element apart when step is 1.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void radix_4_sweep(double* __restrict a,
                                                        double* __restrict b) {
#if FFTSCOPE_AVX
    if constexpr (std::is_same_v<V, quad4>) {
        if (kspan == 16 && jc == 1 && i < m && nfac[i] == 4) {
            last_two_passes_4<forward>(a, b);
            return;
        }
    }
#endif
    const int32_t kspnn = kspan, span = kspan / 4;
    const int32_t step = jc, stride = inc;
    // Within one start the groups sharing a factor lie kspnn apart, the factors step apart.
    const int32_t turns = span / step, groups = nt / kspnn;
    const int32_t lanes = step == 1 ? sizeof(V) / sizeof(double) : 1;
    const int32_t runs = (turns + run - 1) / run;
    kspan = span;
    bool fill;
    Turns* const kept = factors_next<Turns>(runs, fill);
    Turns scratch[2];
    // Run k's factors: kept in the store, or in scratch where the store has no room.
    const auto table = [&](int32_t k) -> Turns& { return kept ? kept[k] : scratch[k & 1]; };
    for (int32_t start = kk - 1; start < step; start += stride) {
        // Every start takes the same factors: kept ones are worked out for the first alone.
        const bool work = !kept || (fill && start == kk - 1);
        Recurrence rec{1.0, 0.0, cd, sd};
        int32_t count = std::min(run, turns);
        if (work) next_turns(table(0), count, rec);
#if FFTSCOPE_AVX
        if constexpr (std::is_same_v<V, quad4>) {
            if (span == 1 && step == 1) {
                neighbour_groups_4<forward>(a, b, groups, table(0));
                flag = 1;
                return;
            }
        }
#endif
        for (int32_t first = 0, k = 0; first < turns; first += run, ++k) {
            const int32_t here = count;
            count = std::max(0, std::min(run, turns - first - run));
            const int32_t ahead = work ? count : 0;
            const int32_t calls = groups * vectors_in_run(here, lanes);
            TurnsAlongside alongside{table(k + 1 < runs ? k + 1 : k), rec, ahead,
                                     (ahead + calls - 1) / calls};
            const int32_t base = start + first * step;
            if (ahead > 0) {
                run_in_groups<V, forward, true>(a, b, base, step, span, kspnn, groups, table(k),
                                                here, alongside);
            } else {
                run_in_groups<V, forward, false>(a, b, base, step, span, kspnn, groups, table(k),
                                                 here, alongside);
            }
        }
    }
    if (span == step) flag = 1;
}

#if FFTSCOPE_AVX
template <bool forward>
[[gnu::target("avx")]] static void radix_4_avx(double* __restrict a, double* __restrict b) {
    radix_4_sweep<quad4, forward>(a, b);
}
#endif

void radix_4(int16_t isn, double* __restrict a, double* __restrict b) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        isn < 0 ? radix_4_avx<true>(a, b) : radix_4_avx<false>(a, b);
        return;
    }
#endif
    isn < 0 ? radix_4_sweep<pair2, true>(a, b) : radix_4_sweep<pair2, false>(a, b);
}

// The radix-2 pass takes its groups in runs as well: a run of this many factors covers the
// rotated half of a group whole at the program's lengths, so its lines are fetched once per
// pass.
constexpr int32_t half_run = 32;

// The factors of a run of groups, and the same again for the mirror groups: cosine negated
// and in reverse, so that both kinds of group are swept with rising elements.
struct HalfTurns {
    double c[half_run], s[half_run], mc[half_run], ms[half_run];
};

// Records count factors from (c, s) on and steps the recurrence past them.
static inline void next_half_turns(HalfTurns& t, int32_t count, double& c, double& s, double dcos,
                                   double dsin) {
    double c1 = c, s1 = s;
    for (int32_t r = 0; r < count; ++r) {
        t.c[r] = c1;
        t.s[r] = s1;
        t.mc[half_run - 1 - r] = -c1;
        t.ms[half_run - 1 - r] = s1;
        rotate_step(c1, s1, dcos, dsin);
    }
    c = c1;
    s = s1;
}

// Factor 2 on the values (aj, bj) and (ar, br), the second turned by (c, s) when rotated;
// when selective, only in the lanes whose sine is not zero.
template <typename V, bool rotated, bool selective = false>
[[gnu::always_inline]] static inline void combine_2(V& aj, V& bj, V& ar, V& br, const V& c,
                                                    const V& s) {
    const V ak = aj - ar, bk = bj - br;
    aj = aj + ar;
    bj = bj + br;
    if (!rotated) {
        ar = ak;
        br = bk;
        return;
    }
    if constexpr (selective) {
        ar = s != 0.0 ? c * ak - s * bk : ak;
        br = s != 0.0 ? s * ak + c * bk : bk;
        return;
    }
    ar = c * ak - s * bk;
    br = s * ak + c * bk;
}

// Factor 2 on the elements k0 and k0 + span (and their neighbours for vectors).
template <typename V, bool rotated, bool selective = false>
[[gnu::always_inline]] static inline void butterfly_2(double* __restrict a, double* __restrict b,
                                                      int32_t k0, int32_t span, const V& c,
                                                      const V& s) {
    const int32_t k1 = k0 + span;
    V aj = load<V>(a + k0), bj = load<V>(b + k0);
    V ar = load<V>(a + k1), br = load<V>(b + k1);
    combine_2<V, rotated, selective>(aj, bj, ar, br, c, s);
    store(a + k0, aj);
    store(b + k0, bj);
    store(a + k1, ar);
    store(b + k1, br);
}

// count rotated butterflies from k0 on, step apart, the q-th turned by (c[q], s[q]) (where
// its sine is not zero, when selective); neighbouring elements go in vectors of V.
template <typename V, bool selective = false>
[[gnu::always_inline]] static inline void sweep_2(double* __restrict a, double* __restrict b,
                                                  int32_t k0, int32_t span, int32_t step,
                                                  const double* c, const double* s, int32_t count) {
    in_vectors<V>(
        count, step == 1, [&]<typename W>(int32_t q) __attribute__((always_inline)) {
            butterfly_2<W, true, selective>(a, b, k0 + q * step, span, load<W>(c + q),
                                            load<W>(s + q));
        });
}

// A pass of at most this many factors, with few to a group, keeps one table of them all, so
// that each group goes in vectors whole.
constexpr int32_t short_turns = 2 * half_run;

// Every factor of a short pass in element order: (1, 0) first, then each factor of the
// recurrence and, past the middle, its mirror with the cosine negated.
struct AllTurns {
    double c[short_turns], s[short_turns];
};

static void all_turns(AllTurns& t, int32_t turns, double dcos, double dsin) {
    const int32_t half = turns / 2, mirrors = (turns - 1) / 2;
    t.c[0] = 1.0;
    t.s[0] = 0.0;
    double c1 = 1.0 - dcos, s1 = dsin;
    for (int32_t j = 1; j <= half; ++j) {
        t.c[j] = c1;
        t.s[j] = s1;
        if (j <= mirrors) {
            t.c[turns - j] = -c1;
            t.s[turns - j] = s1;
        }
        rotate_step(c1, s1, dcos, dsin);
    }
}

// A short pass: its factors, and the spans of its groups and of its butterflies.
struct ShortPass {
    int32_t kspnn, span, turns;
    const AllTurns* t;
};

// Moves the state past a short pass and hands out its factors: kept, or worked out into
// scratch.
static ShortPass short_pass(AllTurns& scratch) {
    const int32_t kspnn = kspan, span = kspan / 2, turns = span / jc;
    kspan = span;
    if (turns < 2) flag = 1;
    bool fill;
    AllTurns* const kept = factors_next<AllTurns>(1, fill);
    AllTurns& t = kept ? *kept : scratch;
    if (!kept || fill) all_turns(t, turns, cd, sd);
    return {kspnn, span, turns, &t};
}

// The factors of a short pass turn by at most a quarter of a circle, so only the first has a
// sine of zero, and it alone leaves its values unturned.
template <typename V>
[[gnu::always_inline]] static inline void sweep_short(double* __restrict a, double* __restrict b,
                                                      const ShortPass& p) {
    const int32_t step = jc, stride = inc, last = nt;
    for (int32_t start = kk - 1; start < step; start += stride)
        for (int32_t base = start; base < last; base += p.kspnn)
            sweep_2<V, true>(a, b, base, p.span, step, p.t->c, p.t->s, p.turns);
}

// Three short passes at once on eight values a third pass's span apart from k0, the j-th of
// its groups' elements: the first pass pairs rows four apart, the second two, the third
// neighbours. Each value meets the same factors as in three sweeps, with one load and store.
template <typename V>
[[gnu::always_inline]] static inline void halvings_column(double* __restrict a,
                                                          double* __restrict b, int32_t k0,
                                                          int32_t j, const ShortPass (&p)[3]) {
    const int32_t span = p[2].span, rows_apart = p[2].turns;
    V ra[8], rb[8];
#pragma GCC unroll 8
    for (int32_t row = 0; row < 8; ++row) {
        ra[row] = load<V>(a + k0 + row * span);
        rb[row] = load<V>(b + k0 + row * span);
    }
#pragma GCC unroll 3
    for (int32_t pass = 0; pass < 3; ++pass) {
        const int32_t half = 4 >> pass;
        const AllTurns& t = *p[pass].t;
#pragma GCC unroll 8
        for (int32_t row = 0; row < 8; ++row) {
            if (row & half) continue;
            const int32_t f = j + row % half * rows_apart;
            combine_2<V, true, true>(ra[row], rb[row], ra[row + half], rb[row + half],
                                     load<V>(t.c + f), load<V>(t.s + f));
        }
    }
#pragma GCC unroll 8
    for (int32_t row = 0; row < 8; ++row) {
        store(a + k0 + row * span, ra[row]);
        store(b + k0 + row * span, rb[row]);
    }
}

// Three short passes in one sweep: each group of the first holds two of the second and four
// of the third, whose every element heads a column. The values then go through all three in
// registers instead of through memory three times.
template <typename V>
[[gnu::always_inline]] static inline void
sweep_three_short(double* __restrict a, double* __restrict b, const ShortPass (&p)[3]) {
    const int32_t step = jc, stride = inc, last = nt;
    for (int32_t start = kk - 1; start < step; start += stride)
        for (int32_t base = start; base < last; base += p[0].kspnn)
            in_vectors<V>(
                p[2].turns, step == 1, [&]<typename W>(int32_t j) __attribute__((always_inline)) {
                    halvings_column<W>(a, b, base + j * step, j, p);
                });
}

// A short pass, and with it the next two where they are of factor 2 as well.
template <typename V>
[[gnu::always_inline]] static inline void short_radix_2(double* __restrict a,
                                                        double* __restrict b) {
    AllTurns scratch[3];
    ShortPass p[3];
    p[0] = short_pass(scratch[0]);
    if (i + 2 > m || nfac[i] != 2 || nfac[i + 1] != 2) {
        sweep_short<V>(a, b, p[0]);
        return;
    }
    for (int32_t k = 1; k < 3; ++k) {
        begin_pass();
        p[k] = short_pass(scratch[k]);
    }
    sweep_three_short<V>(a, b, p);
}

// Factor 2. Within one start the groups lie kspnn apart, and factor j turns the element j
// steps into a group; the mirror element, j steps short of span, takes the same factor with
// its cosine negated. Factor 0 needs no rotation, and is swept while the recurrence works
// out the first run.
template <typename V>
[[gnu::always_inline]] static inline void radix_2_sweep(double* __restrict a,
                                                        double* __restrict b) {
    if (kspan / 2 / jc <= short_turns) {
        short_radix_2<V>(a, b);
        return;
    }
    const int32_t kspnn = kspan, span = kspan / 2;
    const int32_t step = jc, stride = inc;
    const double dcos = cd, dsin = sd;
    const int32_t turns = span / step, groups = nt / kspnn;
    // Factors 1 .. half turn an element before the middle, 1 .. mirrors one after it too.
    const int32_t half = turns / 2, mirrors = (turns - 1) / 2;
    const int32_t runs = (half + half_run - 1) / half_run;
    kspan = span;
    bool fill;
    HalfTurns* const kept = factors_next<HalfTurns>(runs, fill);
    HalfTurns scratch[2];
    // Run k's factors: kept in the store, or in scratch where the store has no room.
    const auto table = [&](int32_t k) -> HalfTurns& { return kept ? kept[k] : scratch[k & 1]; };
    for (int32_t start = kk - 1; start < step; start += stride) {
        // Every start takes the same factors: kept ones are worked out for the first alone.
        const bool work = !kept || (fill && start == kk - 1);
        double c1 = 1.0 - dcos, s1 = dsin;
        int32_t count = std::min(half_run, half);
        if (work) next_half_turns(table(0), count, c1, s1, dcos, dsin);
        for (int32_t g = 0; g < groups; ++g)
            butterfly_2<double, false>(a, b, start + g * kspnn, span, 0.0, 0.0);
        for (int32_t first = 1, k = 0; first <= half; first += half_run, ++k) {
            const int32_t here = count, mhere = std::clamp(mirrors - first + 1, 0, half_run);
            count = std::min(half_run, half - first - half_run + 1);
            if (work && count > 0) next_half_turns(table(k + 1), count, c1, s1, dcos, dsin);
            const HalfTurns& u = table(k);
            const int32_t base = start + first * step;
            const int32_t mbase = start + span - (first + mhere - 1) * step;
            const double *mc = u.mc + half_run - mhere, *ms = u.ms + half_run - mhere;
            for (int32_t g = 0; g < groups; ++g) {
                sweep_2<V>(a, b, base + g * kspnn, span, step, u.c, u.s, here);
                sweep_2<V>(a, b, mbase + g * kspnn, span, step, mc, ms, mhere);
            }
        }
    }
}

#if FFTSCOPE_AVX
[[gnu::target("avx")]] static void radix_2_avx(double* __restrict a, double* __restrict b) {
    radix_2_sweep<quad4>(a, b);
}
#endif

void radix_2(double* __restrict a, double* __restrict b) {
#if FFTSCOPE_AVX
    if (wide_vectors) {
        radix_2_avx(a, b);
        return;
    }
#endif
    radix_2_sweep<pair2>(a, b);
}

} // namespace fftscope
