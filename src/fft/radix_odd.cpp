// The odd-factor passes, 3, 5 and any odd prime up to 23, and the rotation step that follows
// each of them but the last. A pass's butterflies touch disjoint values, so they go in
// vectors of neighbouring offsets, or of neighbouring groups where a group has too few: the
// same operations on every value as one at a time, so the same bits.
#include <algorithm>
#include <cmath>

#include "fft/plan.h"
#include "fft/vectors.h"

namespace fftscope {

// A butterfly's values, lanes of neighbouring offsets or of groups d apart.
template <typename V, bool apart>
[[gnu::always_inline]] static inline V get(const double* p, int32_t d) {
    if constexpr (apart)
        return load_apart<V>(p, d);
    else
        return load<V>(p);
}

template <typename V, bool apart>
[[gnu::always_inline]] static inline void put(double* p, int32_t d, const V& v) {
    if constexpr (apart)
        store_apart(p, d, v);
    else
        store(p, v);
}

// Factor 3 on the elements k0, k0 + span, k0 + 2 span.
struct Radix3 {
    int32_t span;
    double sin120;
    template <typename V, bool apart>
    [[gnu::always_inline]] void apply(double* __restrict a, double* __restrict b, int32_t k0,
                                      int32_t d) const {
        const int32_t k1 = k0 + span, k2 = k1 + span;
        const V a0 = get<V, apart>(a + k0, d), a1 = get<V, apart>(a + k1, d),
                a2 = get<V, apart>(a + k2, d);
        const V b0 = get<V, apart>(b + k0, d), b1 = get<V, apart>(b + k1, d),
                b2 = get<V, apart>(b + k2, d);
        V aj = a1 + a2, bj = b1 + b2;
        put<V, apart>(a + k0, d, a0 + aj);
        put<V, apart>(b + k0, d, b0 + bj);
        const V ak = -0.5 * aj + a0, bk = -0.5 * bj + b0;
        aj = (a1 - a2) * sin120;
        bj = (b1 - b2) * sin120;
        put<V, apart>(a + k1, d, ak - bj);
        put<V, apart>(b + k1, d, bk + aj);
        put<V, apart>(a + k2, d, ak + bj);
        put<V, apart>(b + k2, d, bk - aj);
    }
};

// Factor 5 on the elements k0 to k0 + 4 span; (c1, s1) the rotation by 72 degrees, (c2, s2)
// by 144, the sines' signs following isn.
struct Radix5 {
    int32_t span;
    double c1, s1, c2, s2;
    template <typename V, bool apart>
    [[gnu::always_inline]] void apply(double* __restrict a, double* __restrict b, int32_t k0,
                                      int32_t d) const {
        const int32_t k1 = k0 + span, k2 = k1 + span, k3 = k2 + span, k4 = k3 + span;
        const V aa = get<V, apart>(a + k0, d), bb = get<V, apart>(b + k0, d);
        const V a1 = get<V, apart>(a + k1, d), a2 = get<V, apart>(a + k2, d),
                a3 = get<V, apart>(a + k3, d);
        const V a4 = get<V, apart>(a + k4, d);
        const V b1 = get<V, apart>(b + k1, d), b2 = get<V, apart>(b + k2, d),
                b3 = get<V, apart>(b + k3, d);
        const V b4 = get<V, apart>(b + k4, d);
        const V akp = a1 + a4, akm = a1 - a4, bkp = b1 + b4, bkm = b1 - b4;
        const V ajp = a2 + a3, ajm = a2 - a3, bjp = b2 + b3, bjm = b2 - b3;
        put<V, apart>(a + k0, d, aa + akp + ajp);
        put<V, apart>(b + k0, d, bb + bkp + bjp);

        V ak = akp * c1 + ajp * c2 + aa, bk = bkp * c1 + bjp * c2 + bb;
        V aj = akm * s1 + ajm * s2, bj = bkm * s1 + bjm * s2;
        put<V, apart>(a + k1, d, ak - bj);
        put<V, apart>(a + k4, d, ak + bj);
        put<V, apart>(b + k1, d, bk + aj);
        put<V, apart>(b + k4, d, bk - aj);

        ak = akp * c2 + ajp * c1 + aa;
        bk = bkp * c2 + bjp * c1 + bb;
        aj = akm * s2 - ajm * s1;
        bj = bkm * s2 - bjm * s1;
        put<V, apart>(a + k2, d, ak - bj);
        put<V, apart>(a + k3, d, ak + bj);
        put<V, apart>(b + k2, d, bk + aj);
        put<V, apart>(b + k3, d, bk - aj);
    }
};

// Any odd factor f on the elements k0 to k0 + (f - 1) span: pair sums and differences at
// positions 2 to f of sa, sb (kept in registers as far as they go), then each output pair
// from them and the tables ck, sk.
struct RadixOdd {
    int32_t span, f;
    const double* ck;
    const double* sk;
    template <typename V, bool apart>
    [[gnu::always_inline]] void apply(double* __restrict a, double* __restrict b, int32_t k0,
                                      int32_t d) const {
        V sa[max_factor + 1], sb[max_factor + 1];
        const V aa = get<V, apart>(a + k0, d), bb = get<V, apart>(b + k0, d);
        V ak = aa, bk = bb;
        // The values p and f - p of the group into positions j = 2p and j + 1.
        for (int32_t j = 2; j < f; j += 2) {
            const int32_t k1 = k0 + j / 2 * span, k2 = k0 + (f - j / 2) * span;
            const V a1 = get<V, apart>(a + k1, d), a2 = get<V, apart>(a + k2, d);
            const V b1 = get<V, apart>(b + k1, d), b2 = get<V, apart>(b + k2, d);
            sa[j] = a1 + a2;
            ak = sa[j] + ak;
            sb[j] = b1 + b2;
            bk = sb[j] + bk;
            sa[j + 1] = a1 - a2;
            sb[j + 1] = b1 - b2;
        }
        put<V, apart>(a + k0, d, ak);
        put<V, apart>(b + k0, d, bk);
        for (int32_t j = 1; j < (f + 1) / 2; ++j) {
            int32_t jj = j;
            ak = aa;
            bk = bb;
            V aj = V{}, bj = V{};
            for (int32_t k = 2; k < f; k += 2) {
                ak = sa[k] * ck[jj - 1] + ak;
                bk = sb[k] * ck[jj - 1] + bk;
                aj = sa[k + 1] * sk[jj - 1] + aj;
                bj = sb[k + 1] * sk[jj - 1] + bj;
                jj += j;
                if (jj > f) jj -= f;
            }
            const int32_t k1 = k0 + j * span, k2 = k0 + (f - j) * span;
            put<V, apart>(a + k1, d, ak - bj);
            put<V, apart>(b + k1, d, bk + aj);
            put<V, apart>(a + k2, d, ak + bj);
            put<V, apart>(b + k2, d, bk - aj);
        }
    }
};

// Every butterfly of a pass: groups kspnn apart, in each the offsets 0 to span - 1 stride
// apart. Neighbouring offsets go in vectors of V where the stride is 1; where a group has
// too few of them, neighbouring groups do, their values gathered. Interleaved values go one
// at a time.
template <typename V, typename Butterfly>
[[gnu::always_inline]] static inline void
every_butterfly(const Plan& plan, double* __restrict a, double* __restrict b,
                const Butterfly& butterfly, int32_t kspnn) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    const int32_t span = butterfly.span, stride = plan.inc, last = plan.nt;
    const bool gathered = stride == 1 && span < lanes && plan.routes & route_odd_neighbour_groups;
    if (stride != 1 || gathered) {
        const int32_t groups = last / kspnn;
        for (int32_t o = 0; o < span; o += stride) {
            int32_t g = 0;
            if (gathered)
                for (; g + lanes <= groups; g += lanes)
                    butterfly.template apply<V, true>(a, b, o + g * kspnn, kspnn);
            for (; g < groups; ++g) butterfly.template apply<double, false>(a, b, o + g * kspnn, 1);
        }
        return;
    }
    for (int32_t base = 0; base < last; base += kspnn)
        in_vectors<V>(
            span, true, [&]<typename W>(int32_t o) __attribute__((always_inline)) {
                butterfly.template apply<W, false>(a, b, base + o, 1);
            });
}

// ck, sk at positions j = 1..f hold cos and sin of j * rad / f, filled from both ends, each
// entry one rotation on from the one before.
static void odd_tables(double* ck, double* sk, int32_t f, double rad) {
    double s1 = rad / f;
    const double c1 = std::cos(s1);
    s1 = std::sin(s1);
    ck[f - 1] = 1.0;
    sk[f - 1] = 0.0;
    int32_t k = f;
    int32_t j = 1;
    do {
        ck[j - 1] = ck[k - 1] * c1 + sk[k - 1] * s1;
        sk[j - 1] = ck[k - 1] * s1 - sk[k - 1] * c1;
        --k;
        ck[k - 1] = ck[j - 1];
        sk[k - 1] = -sk[j - 1];
        ++j;
    } while (j < k);
}

// The rotation step takes its groups in runs of this many factors, each run's values one
// cache line after another.
constexpr int32_t rotation_run = 32;

// The powers 1 to f - 1 of count factors from (c1, s1) on, each power from the one before by
// one complex multiplication: power j's cosines at t[(2j - 2) run], its sines at
// t[(2j - 1) run]. Steps the recurrence past them.
static void next_powers(double* t, int32_t f, int32_t count, double& c1, double& s1, double dcos,
                        double dsin) {
    for (int32_t r = 0; r < count; ++r) {
        double c2 = c1, s2 = s1;
        for (int32_t j = 1; j < f; ++j) {
            t[(2 * j - 2) * rotation_run + r] = c2;
            t[(2 * j - 1) * rotation_run + r] = s2;
            const double ak = s1 * s2;
            s2 = s1 * c2 + c1 * s2;
            c2 = c1 * c2 - ak;
        }
        rotate_step(c1, s1, dcos, dsin);
    }
}

// (a, b)[k] turned by (c, s); lanes of neighbouring elements, or d apart turned alike.
template <typename V, bool apart = false, typename F = V>
[[gnu::always_inline]] static inline void turn(double* __restrict a, double* __restrict b,
                                               int32_t k, const F& c, const F& s, int32_t d = 1) {
    const V ak = get<V, apart>(a + k, d), bk = get<V, apart>(b + k, d);
    put<V, apart>(a + k, d, c * ak - s * bk);
    put<V, apart>(b + k, d, s * ak + c * bk);
}

// One run of count factors from element e0 on, step apart, in every group: value j of a
// group turns by power j. Neighbouring factors go in vectors where they are neighbours;
// where they are too few, neighbouring groups do, their values gathered.
template <typename V>
[[gnu::always_inline]] static inline void rotate_run(const Plan& plan, const Pass& p,
                                                     double* __restrict a, double* __restrict b,
                                                     const double* t, int32_t e0, int32_t count) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    const int32_t f = p.factor, kspnn = p.kspnn, span = p.span, step = plan.jc, last = plan.nt;
    const bool gathered = step == 1 && count < lanes && plan.routes & route_odd_neighbour_groups;
    if (step != 1 || gathered) {
        const int32_t groups = (last - e0 + kspnn - 1) / kspnn;
        for (int32_t j = 1; j < f; ++j) {
            const double* c = t + (2 * j - 2) * rotation_run;
            const double* s = c + rotation_run;
            for (int32_t r = 0; r < count; ++r) {
                const int32_t k0 = e0 + j * span + r * step;
                int32_t g = 0;
                if (gathered)
                    for (; g + lanes <= groups; g += lanes)
                        turn<V, true>(a, b, k0 + g * kspnn, c[r], s[r], kspnn);
                for (; g < groups; ++g) turn<double>(a, b, k0 + g * kspnn, c[r], s[r]);
            }
        }
        return;
    }
    for (int32_t base = e0; base < last; base += kspnn) {
        for (int32_t j = 1; j < f; ++j) {
            const double* c = t + (2 * j - 2) * rotation_run;
            const double* s = c + rotation_run;
            const int32_t k0 = base + j * span;
            int32_t r = 0;
            for (; r + lanes <= count; r += lanes)
                turn<V>(a, b, k0 + r, load<V>(c + r), load<V>(s + r));
            if constexpr (lanes > 2)
                for (; r + 2 <= count; r += 2)
                    turn<pair2>(a, b, k0 + r, load<pair2>(c + r), load<pair2>(s + r));
            for (; r < count; ++r) turn<double>(a, b, k0 + r, c[r], s[r]);
        }
    }
}

// The rotation factors of a pass: factor 0 turns nothing, so factors 1 .. turns - 1 in runs.
static int32_t rotation_turns(const Pass& p) {
    return p.turns - 1;
}

static int32_t rotation_runs(const Pass& p) {
    return (rotation_turns(p) + rotation_run - 1) / rotation_run;
}

static int32_t run_doubles(const Pass& p) {
    return 2 * (p.factor - 1) * rotation_run;
}

// The rotation the odd passes leave out: within a group the second value turns by the
// group's factor, the third by its square, and so on. The factors come from the pass's
// table, or are worked out into scratch run by run.
template <typename V>
[[gnu::always_inline]] static inline void rotate_groups(const Plan& plan, const Pass& p,
                                                        const double* kept, double* __restrict a,
                                                        double* __restrict b) {
    const int32_t step = plan.jc, stride = plan.inc, turns = rotation_turns(p);
    double scratch[2 * (max_factor - 1) * rotation_run];
    for (int32_t start = 0; start < step; start += stride) {
        double c1 = 1.0 - p.cd, s1 = p.sd;
        for (int32_t first = 1, k = 0; first <= turns; first += rotation_run, ++k) {
            const int32_t count = std::min(rotation_run, turns - first + 1);
            const double* t = kept ? kept + k * run_doubles(p) : scratch;
            if (!kept) next_powers(scratch, p.factor, count, c1, s1, p.cd, p.sd);
            rotate_run<V>(plan, p, a, b, t, start + first * step, count);
        }
    }
}

// A general factor's table: ck, then sk.
static bool general(const Pass& p) {
    return p.kernel == Kernel::radix_odd;
}

int32_t odd_table_doubles(const Plan&, const Pass& p) {
    return (general(p) ? 2 * p.factor : 0) + (p.rotated ? rotation_runs(p) * run_doubles(p) : 0);
}

void odd_table(const Plan& plan, const Pass& p, double* t) {
    if (general(p)) {
        odd_tables(t, t + p.factor, p.factor, plan.rad);
        t += 2 * p.factor;
    }
    if (!p.rotated) return;
    double c1 = 1.0 - p.cd, s1 = p.sd;
    for (int32_t first = 1, k = 0; first <= rotation_turns(p); first += rotation_run, ++k)
        next_powers(t + k * run_doubles(p), p.factor,
                    std::min(rotation_run, rotation_turns(p) - first + 1), c1, s1, p.cd, p.sd);
}

template <typename V>
[[gnu::always_inline]] static inline void radix_3(const Plan& plan, const Pass& p,
                                                  double* __restrict a, double* __restrict b) {
    every_butterfly<V>(plan, a, b, Radix3{p.span, plan.s120}, p.kspnn);
}

template <typename V>
[[gnu::always_inline]] static inline void radix_5(const Plan& plan, const Pass& p,
                                                  double* __restrict a, double* __restrict b) {
    // cos 144 and sin 144 degrees, the sine's sign following isn.
    const double c72 = plan.c72, s72 = plan.s72;
    const double c2 = c72 * c72 - s72 * s72, s2 = 2.0 * c72 * s72;
    every_butterfly<V>(plan, a, b, Radix5{p.span, c72, s72, c2, s2}, p.kspnn);
}

// Every factor but 2 and 4; the rotation step is left out after the last factor.
template <typename V>
[[gnu::always_inline]] static inline void odd_pass(const Plan& plan, const Pass& p,
                                                   double* __restrict a, double* __restrict b) {
    const double* t = p.factors;
    if (p.kernel == Kernel::radix_3) {
        radix_3<V>(plan, p, a, b);
    } else if (p.kernel == Kernel::radix_5) {
        radix_5<V>(plan, p, a, b);
    } else {
        const int32_t f = p.factor;
        double ck_now[max_factor], sk_now[max_factor];
        const double *ck = ck_now, *sk = sk_now;
        if (t) {
            ck = t;
            sk = t + f;
            t += 2 * f;
        } else {
            odd_tables(ck_now, sk_now, f, plan.rad);
        }
        every_butterfly<V>(plan, a, b, RadixOdd{p.span, f, ck, sk}, p.kspnn);
    }
    if (p.rotated) rotate_groups<V>(plan, p, t, a, b);
}

#if FFTSCOPE_AVX
[[gnu::target("avx")]] static void odd_pass_avx(const Plan& plan, const Pass& p,
                                                double* __restrict a, double* __restrict b) {
    odd_pass<quad4>(plan, p, a, b);
}
#endif

void fac_imp(const Plan& plan, const Pass& p, double* a, double* b) {
#if FFTSCOPE_AVX
    if (plan.wide) {
        odd_pass_avx(plan, p, a, b);
        return;
    }
#endif
    odd_pass<pair2>(plan, p, a, b);
}

} // namespace fftscope
