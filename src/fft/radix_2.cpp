// The radix-2 pass, which turns its values by the pass's rotation factors in the same sweep.
// Factor j turns the element j steps into a group; the mirror element, j steps short of
// the span, takes the same factor with its cosine negated.
#include <algorithm>

#include "fft/plan.h"
#include "fft/vectors.h"

namespace fftscope {

// The pass takes its groups in runs: a run of this many factors covers the rotated half of a
// group whole at the program's lengths, so its lines are fetched once per pass.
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

// A pass of few factors keeps every factor in element order: (1, 0) first, then each
// factor of the recurrence and, past the middle, its mirror with the cosine negated.
struct AllTurns {
    double c[short_turns], s[short_turns];
};

static void all_turns(AllTurns& t, const Pass& p) {
    const int32_t turns = p.turns, half = turns / 2, mirrors = (turns - 1) / 2;
    t.c[0] = 1.0;
    t.s[0] = 0.0;
    double c1 = 1.0 - p.cd, s1 = p.sd;
    for (int32_t j = 1; j <= half; ++j) {
        t.c[j] = c1;
        t.s[j] = s1;
        if (j <= mirrors) {
            t.c[turns - j] = -c1;
            t.s[turns - j] = s1;
        }
        rotate_step(c1, s1, p.cd, p.sd);
    }
}

static bool is_short(const Pass& p) {
    return p.kernel == Kernel::radix_2_short || p.kernel == Kernel::three_halvings;
}

// A short pass's table, three of them for three passes together; the long pass's runs.
static int32_t tables_of(const Pass& p) {
    return p.kernel == Kernel::three_halvings ? 3 : 1;
}

static int32_t runs_of(const Pass& p) {
    return (p.turns / 2 + half_run - 1) / half_run;
}

int32_t radix_2_table_doubles(const Plan&, const Pass& p) {
    constexpr auto per_double = static_cast<int32_t>(sizeof(double));
    if (is_short(p)) return tables_of(p) * static_cast<int32_t>(sizeof(AllTurns)) / per_double;
    return runs_of(p) * static_cast<int32_t>(sizeof(HalfTurns)) / per_double;
}

void radix_2_table(const Plan&, const Pass& p, double* t) {
    if (is_short(p)) {
        auto* const tables = reinterpret_cast<AllTurns*>(t);
        for (int32_t k = 0; k < tables_of(p); ++k) all_turns(tables[k], (&p)[k]);
        return;
    }
    auto* const runs = reinterpret_cast<HalfTurns*>(t);
    const int32_t half = p.turns / 2;
    double c1 = 1.0 - p.cd, s1 = p.sd;
    for (int32_t k = 0; k < runs_of(p); ++k)
        next_half_turns(runs[k], std::min(half_run, half - k * half_run), c1, s1, p.cd, p.sd);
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

// The factors of a short pass turn by at most a quarter of a circle, so only the first has a
// sine of zero, and it alone leaves its values unturned.
template <typename V>
[[gnu::always_inline]] static inline void sweep_short(const Plan& plan, const Pass& p,
                                                      const AllTurns& t, double* __restrict a,
                                                      double* __restrict b) {
    const int32_t step = plan.jc, stride = plan.inc, last = plan.nt;
    const int32_t kspnn = p.kspnn, span = p.span, turns = p.turns;
    const double *c = t.c, *s = t.s;
    for (int32_t start = 0; start < step; start += stride)
        for (int32_t base = start; base < last; base += kspnn)
            sweep_2<V, true>(a, b, base, span, step, c, s, turns);
}

// What three short passes together read: the third's span and factors per group, and each
// pass's factors. Locals: the tables could otherwise seem to move with every store.
struct Halvings {
    int32_t span, rows_apart;
    const double* c[3];
    const double* s[3];
};

// Three short passes at once on eight values a third pass's span apart from k0, the j-th of
// its groups' elements: the first pass pairs rows four apart, the second two, the third
// neighbours. Each value meets the same factors as in three sweeps, with one load and store.
template <typename V>
[[gnu::always_inline]] static inline void halvings_column(double* __restrict a,
                                                          double* __restrict b, int32_t k0,
                                                          int32_t j, const Halvings& h) {
    V ra[8], rb[8];
#pragma GCC unroll 8
    for (int32_t row = 0; row < 8; ++row) {
        ra[row] = load<V>(a + k0 + row * h.span);
        rb[row] = load<V>(b + k0 + row * h.span);
    }
#pragma GCC unroll 3
    for (int32_t pass = 0; pass < 3; ++pass) {
        const int32_t half = 4 >> pass;
#pragma GCC unroll 8
        for (int32_t row = 0; row < 8; ++row) {
            if (row & half) continue;
            const int32_t f = j + row % half * h.rows_apart;
            combine_2<V, true, true>(ra[row], rb[row], ra[row + half], rb[row + half],
                                     load<V>(h.c[pass] + f), load<V>(h.s[pass] + f));
        }
    }
#pragma GCC unroll 8
    for (int32_t row = 0; row < 8; ++row) {
        store(a + k0 + row * h.span, ra[row]);
        store(b + k0 + row * h.span, rb[row]);
    }
}

// Three short passes in one sweep: each group of the first holds two of the second and four
// of the third, whose every element heads a column. The values then go through all three in
// registers instead of through memory three times.
template <typename V>
[[gnu::always_inline]] static inline void three_halvings(const Plan& plan, const Pass* p,
                                                         const AllTurns* t, double* __restrict a,
                                                         double* __restrict b) {
    const int32_t step = plan.jc, stride = plan.inc, last = plan.nt, kspnn = p[0].kspnn;
    const int32_t columns = p[2].turns;
    const Halvings h{p[2].span, columns, {t[0].c, t[1].c, t[2].c}, {t[0].s, t[1].s, t[2].s}};
    for (int32_t start = 0; start < step; start += stride)
        for (int32_t base = start; base < last; base += kspnn)
            in_vectors<V>(
                columns, step == 1, [&]<typename W>(int32_t j) __attribute__((always_inline)) {
                    halvings_column<W>(a, b, base + j * step, j, h);
                });
}

// A short pass, or three together: their kept tables, or tables worked out now.
template <typename V>
[[gnu::always_inline]] static inline void
short_radix_2(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
    AllTurns scratch[3];
    const auto* t = reinterpret_cast<const AllTurns*>(p.factors);
    if (!t) {
        for (int32_t k = 0; k < tables_of(p); ++k) all_turns(scratch[k], (&p)[k]);
        t = scratch;
    }
    if (p.kernel == Kernel::three_halvings) {
        three_halvings<V>(plan, &p, t, a, b);
    } else {
        sweep_short<V>(plan, p, *t, a, b);
    }
}

// The plain sweep: within one start the groups lie kspnn apart. Factor 0 needs no rotation,
// and is swept while the recurrence works out the first run where no factors are kept.
template <typename V>
[[gnu::always_inline]] static inline void
radix_2_sweep(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
    const int32_t kspnn = p.kspnn, span = p.span, turns = p.turns;
    const int32_t step = plan.jc, stride = plan.inc, groups = plan.nt / kspnn;
    const double dcos = p.cd, dsin = p.sd;
    // Factors 1 .. half turn an element before the middle, 1 .. mirrors one after it too.
    const int32_t half = turns / 2, mirrors = (turns - 1) / 2;
    const auto* const kept = reinterpret_cast<const HalfTurns*>(p.factors);
    HalfTurns scratch[2];
    const auto table = [&](int32_t k) -> const HalfTurns& {
        return kept ? kept[k] : scratch[k & 1];
    };
    for (int32_t start = 0; start < step; start += stride) {
        double c1 = 1.0 - dcos, s1 = dsin;
        int32_t count = std::min(half_run, half);
        if (!kept) next_half_turns(scratch[0], count, c1, s1, dcos, dsin);
        for (int32_t g = 0; g < groups; ++g)
            butterfly_2<double, false>(a, b, start + g * kspnn, span, 0.0, 0.0);
        for (int32_t first = 1, k = 0; first <= half; first += half_run, ++k) {
            const int32_t here = count, mhere = std::clamp(mirrors - first + 1, 0, half_run);
            count = std::min(half_run, half - first - half_run + 1);
            if (!kept && count > 0)
                next_half_turns(scratch[(k + 1) & 1], count, c1, s1, dcos, dsin);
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

template <typename V>
[[gnu::always_inline]] static inline void
radix_2_kernel(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
    if (is_short(p)) {
        short_radix_2<V>(plan, p, a, b);
    } else {
        radix_2_sweep<V>(plan, p, a, b);
    }
}

#if FFTSCOPE_AVX
[[gnu::target("avx")]] static void radix_2_avx(const Plan& plan, const Pass& p,
                                               double* __restrict a, double* __restrict b) {
    radix_2_kernel<quad4>(plan, p, a, b);
}
#endif

void radix_2(const Plan& plan, const Pass& p, double* __restrict a, double* __restrict b) {
#if FFTSCOPE_AVX
    if (plan.wide) {
        radix_2_avx(plan, p, a, b);
        return;
    }
#endif
    radix_2_kernel<pair2>(plan, p, a, b);
}

} // namespace fftscope
