// Singleton's mixed-radix transform, in place. Positions count from 1 throughout this
// module: position k is element k - 1 of a data array or a table. Where a loop indexes the
// arrays it turns positions into elements once, at its start.
//
// The passes copy the transform state they use into locals: stores into the data arrays
// could otherwise alias the module's doubles, and locals stay in registers.
#include "fft/fft_anal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "fft/fft_anal_internal.h"

namespace fftscope {

int32_t nfac[23];
int32_t m;
int32_t kt;

// The odd-factor tables hold this many entries, and so many values move through at and bt
// at a time in the permutation.
constexpr int32_t max_factor = 23;
// Room for the digit permutation of the square-free factors: their product at most 210.
constexpr int32_t max_square_free = 209;

static int32_t np[max_square_free];
static double at[max_factor], bt[max_factor];
static double ck[max_factor], sk[max_factor];
static double c72, s72, s120, rad, radf;
static double sd, cd;
static int16_t inc;
static int32_t nt, ks, kspan, nn, jc, kk, i, jf, flag;

[[noreturn]] static void refuse(const char* message, int status) {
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

// Butterflies go one at a time on doubles, or on two or four neighbours at once: the same
// operations on each value either way, so the same bits.
using pair2 = double __attribute__((vector_size(16)));
using quad4 = double __attribute__((vector_size(32)));
// Vectors of four pass by value only between always-inlined routines, never across a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// The routines on vectors of four are built for AVX and run only where the processor has it.
static bool processor_has_avx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

bool wide_vectors = processor_has_avx();

template <typename V> [[gnu::always_inline]] static inline V load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V> [[gnu::always_inline]] static inline void store(double* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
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

// Factor 4 on the elements k0, k0 + span, k0 + 2 span, k0 + 3 span (and their neighbours
// for vectors), turned by factors r on of t. A factor whose sine is exactly zero, the first
// of every start, leaves its values unturned. Forced inline: the compiler keeps it out of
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
    const double* const c[3] = {t.c1, t.c2, t.c3};
    const double* const s[3] = {t.s1, t.s2, t.s3};
    const V s1 = load<V>(t.s1 + r);
#pragma GCC unroll 3
    for (int32_t j = 1; j < 4; ++j) {
        const V cj = load<V>(c[j - 1] + r), sj = load<V>(s[j - 1] + r);
        const V aj = q.a[j], bj = q.b[j];
        // Lane by lane for vectors: the turned values where the sine is not zero.
        q.a[j] = s1 != 0.0 ? aj * cj - bj * sj : aj;
        q.b[j] = s1 != 0.0 ? aj * sj + bj * cj : bj;
    }
#pragma GCC unroll 4
    for (int32_t j = 0; j < 4; ++j) {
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

// The number of vectors of lanes values that a run of here factors takes, the rest one
// by one.
static constexpr int32_t vectors_in_run(int32_t here, int32_t lanes) {
    return here / lanes + here % lanes;
}

// One run of butterflies from base on, factor r at base + r * step, in vectors of V when
// step is 1.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void
butterfly_run(double* __restrict a, double* __restrict b, int32_t base, int32_t step, int32_t span,
              const Turns& t, int32_t here, TurnsAlongside& alongside) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    int32_t r = 0;
    for (; r + lanes <= here; r += lanes) {
        butterfly_4<V, forward>(a, b, base + r * step, span, t, r);
        alongside();
    }
    for (; r < here; ++r) {
        butterfly_4<double, forward>(a, b, base + r * step, span, t, r);
        alongside();
    }
}

// Four vectors of four as the rows of a matrix, transposed.
[[gnu::always_inline]] static inline void transpose_4(quad4 (&v)[4]) {
    const quad4 t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6);
    const quad4 t1 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
    const quad4 t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
    const quad4 t3 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// A last pass whose groups are four neighbours each, unturned: there are no neighbouring
// factors to fill a vector, so four groups go at once, transposed so that each vector
// holds one value of every group. t holds the one factor, which turns nothing.
template <bool forward>
[[gnu::always_inline]] static inline void
neighbour_groups_4(double* __restrict a, double* __restrict b, int32_t groups, const Turns& t) {
    int32_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        Quartet<quad4> q;
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) {
            q.a[j] = load<quad4>(a + 4 * (g + j));
            q.b[j] = load<quad4>(b + 4 * (g + j));
        }
        transpose_4(q.a);
        transpose_4(q.b);
        combine_4<quad4, forward>(q);
        transpose_4(q.a);
        transpose_4(q.b);
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) {
            store(a + 4 * (g + j), q.a[j]);
            store(b + 4 * (g + j), q.b[j]);
        }
    }
    for (; g < groups; ++g) butterfly_4<double, forward>(a, b, 4 * g, 1, t, 0);
}

// Factor 4. The second and third rotation factors are the square and cube of the first.
// Vectors of V take neighbouring factors, which lie one element apart when step is 1.
template <typename V, bool forward>
[[gnu::always_inline]] static inline void radix_4_sweep(double* __restrict a,
                                                        double* __restrict b) {
    const int32_t kspnn = kspan, span = kspan / 4;
    const int32_t step = jc, stride = inc;
    // Within one start the groups sharing a factor lie kspnn apart, the factors step apart.
    const int32_t turns = span / step, groups = nt / kspnn;
    const int32_t lanes = step == 1 ? sizeof(V) / sizeof(double) : 1;
    kspan = span;
    Turns t[2];
    if constexpr (std::is_same_v<V, quad4>) {
        if (span == 1 && step == 1) {
            Recurrence rec{1.0, 0.0, cd, sd};
            next_turns(t[0], 1, rec);
            neighbour_groups_4<forward>(a, b, groups, t[0]);
            flag = 1;
            return;
        }
    }
    for (int32_t start = kk - 1; start < step; start += stride) {
        Recurrence rec{1.0, 0.0, cd, sd};
        int32_t count = std::min(run, turns);
        next_turns(t[0], count, rec);
        for (int32_t first = 0, cur = 0; first < turns; first += run, cur ^= 1) {
            const int32_t here = count;
            count = std::max(0, std::min(run, turns - first - run));
            const int32_t calls = groups * vectors_in_run(here, lanes);
            TurnsAlongside alongside{t[cur ^ 1], rec, count, (count + calls - 1) / calls};
            const int32_t base = start + first * step;
            for (int32_t g = 0; g < groups; ++g) {
                if (step == 1) {
                    butterfly_run<V, forward>(a, b, base + g * kspnn, 1, span, t[cur], here,
                                              alongside);
                } else {
                    butterfly_run<double, forward>(a, b, base + g * kspnn, step, span, t[cur], here,
                                                   alongside);
                }
            }
        }
    }
    if (span == step) flag = 1;
}

template <bool forward>
[[gnu::target("avx")]] static void radix_4_avx(double* __restrict a, double* __restrict b) {
    radix_4_sweep<quad4, forward>(a, b);
}

template <bool forward> static void radix_4(double* __restrict a, double* __restrict b) {
    if (wide_vectors)
        radix_4_avx<forward>(a, b);
    else
        radix_4_sweep<pair2, forward>(a, b);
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

// Factor 2 on the elements k0 and k0 + span (and their neighbours for vectors), turned by
// (c, s) when rotated.
template <typename V, bool rotated>
[[gnu::always_inline]] static inline void butterfly_2(double* __restrict a, double* __restrict b,
                                                      int32_t k0, int32_t span, const V& c,
                                                      const V& s) {
    const int32_t k1 = k0 + span;
    const V aj = load<V>(a + k0), bj = load<V>(b + k0);
    const V ar = load<V>(a + k1), br = load<V>(b + k1);
    const V ak = aj - ar, bk = bj - br;
    store(a + k0, aj + ar);
    store(b + k0, bj + br);
    if (!rotated) {
        store(a + k1, ak);
        store(b + k1, bk);
        return;
    }
    store(a + k1, c * ak - s * bk);
    store(b + k1, s * ak + c * bk);
}

// count rotated butterflies from k0 on, step apart, the q-th turned by (c[q], s[q]);
// neighbouring elements go in vectors of V.
template <typename V>
[[gnu::always_inline]] static inline void sweep_2(double* __restrict a, double* __restrict b,
                                                  int32_t k0, int32_t span, int32_t step,
                                                  const double* c, const double* s, int32_t count) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    int32_t q = 0;
    if (step == 1)
        for (; q + lanes <= count; q += lanes)
            butterfly_2<V, true>(a, b, k0 + q, span, load<V>(c + q), load<V>(s + q));
    for (; q < count; ++q) butterfly_2<double, true>(a, b, k0 + q * step, span, c[q], s[q]);
}

// Factor 2. Within one start the groups lie kspnn apart, and factor j turns the element j
// steps into a group; the mirror element, j steps short of span, takes the same factor with
// its cosine negated. Factor 0 needs no rotation, and is swept while the recurrence works
// out the first run.
template <typename V>
[[gnu::always_inline]] static inline void radix_2_sweep(double* __restrict a,
                                                        double* __restrict b) {
    const int32_t kspnn = kspan, span = kspan / 2;
    const int32_t step = jc, stride = inc;
    const double dcos = cd, dsin = sd;
    const int32_t turns = span / step, groups = nt / kspnn;
    // Factors 1 .. half turn an element before the middle, 1 .. mirrors one after it too.
    const int32_t half = turns / 2, mirrors = (turns - 1) / 2;
    kspan = span;
    HalfTurns t[2];
    for (int32_t start = kk - 1; start < step; start += stride) {
        double c1 = 1.0 - dcos, s1 = dsin;
        int32_t count = std::min(half_run, half);
        next_half_turns(t[0], count, c1, s1, dcos, dsin);
        for (int32_t g = 0; g < groups; ++g)
            butterfly_2<double, false>(a, b, start + g * kspnn, span, 0.0, 0.0);
        for (int32_t first = 1, cur = 0; first <= half; first += half_run, cur ^= 1) {
            const int32_t here = count, mhere = std::clamp(mirrors - first + 1, 0, half_run);
            count = std::min(half_run, half - first - half_run + 1);
            if (count > 0) next_half_turns(t[cur ^ 1], count, c1, s1, dcos, dsin);
            const HalfTurns& u = t[cur];
            const int32_t base = start + first * step;
            const int32_t mbase = start + span - (first + mhere - 1) * step;
            const double *mc = u.mc + half_run - mhere, *ms = u.ms + half_run - mhere;
            for (int32_t g = 0; g < groups; ++g) {
                sweep_2<V>(a, b, base + g * kspnn, span, step, u.c, u.s, here);
                sweep_2<V>(a, b, mbase + g * kspnn, span, step, mc, ms, mhere);
            }
        }
    }
    // Span has come down to jc: no rotated factor was left, and this was the last pass.
    if (turns < 2) flag = 1;
}

[[gnu::target("avx")]] static void radix_2_avx(double* __restrict a, double* __restrict b) {
    radix_2_sweep<quad4>(a, b);
}

static void radix_2(double* __restrict a, double* __restrict b) {
    if (wide_vectors)
        radix_2_avx(a, b);
    else
        radix_2_sweep<pair2>(a, b);
}

static void radix_3(double* a, double* b) {
    const int32_t span = kspan, limit = nn;
    const double s = s120;
    int32_t pos = kk;
    do {
        do {
            const int32_t k1 = pos + span, k2 = k1 + span;
            const double a0 = a[pos - 1], a1 = a[k1 - 1], a2 = a[k2 - 1];
            const double b0 = b[pos - 1], b1 = b[k1 - 1], b2 = b[k2 - 1];
            double aj = a1 + a2, bj = b1 + b2;
            a[pos - 1] = a0 + aj;
            b[pos - 1] = b0 + bj;
            const double ak = -0.5 * aj + a0, bk = -0.5 * bj + b0;
            aj = (a1 - a2) * s;
            bj = (b1 - b2) * s;
            a[k1 - 1] = ak - bj;
            b[k1 - 1] = bk + aj;
            a[k2 - 1] = ak + bj;
            b[k2 - 1] = bk - aj;
            pos = k2 + span;
        } while (pos < limit);
        pos -= limit;
    } while (pos <= span);
    kk = pos;
}

static void radix_5(double* a, double* b) {
    const int32_t span = kspan, limit = nn;
    const double c1 = c72, s1 = s72;
    // cos 144 and sin 144 degrees, the sine's sign following isn.
    const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
    int32_t pos = kk;
    do {
        do {
            const int32_t k1 = pos + span, k2 = k1 + span, k3 = k2 + span, k4 = k3 + span;
            const double aa = a[pos - 1], bb = b[pos - 1];
            const double akp = a[k1 - 1] + a[k4 - 1], akm = a[k1 - 1] - a[k4 - 1];
            const double bkp = b[k1 - 1] + b[k4 - 1], bkm = b[k1 - 1] - b[k4 - 1];
            const double ajp = a[k2 - 1] + a[k3 - 1], ajm = a[k2 - 1] - a[k3 - 1];
            const double bjp = b[k2 - 1] + b[k3 - 1], bjm = b[k2 - 1] - b[k3 - 1];
            a[pos - 1] = aa + akp + ajp;
            b[pos - 1] = bb + bkp + bjp;

            double ak = akp * c1 + ajp * c2 + aa, bk = bkp * c1 + bjp * c2 + bb;
            double aj = akm * s1 + ajm * s2, bj = bkm * s1 + bjm * s2;
            a[k1 - 1] = ak - bj;
            a[k4 - 1] = ak + bj;
            b[k1 - 1] = bk + aj;
            b[k4 - 1] = bk - aj;

            ak = akp * c2 + ajp * c1 + aa;
            bk = bkp * c2 + bjp * c1 + bb;
            aj = akm * s2 - ajm * s1;
            bj = bkm * s2 - bjm * s1;
            a[k2 - 1] = ak - bj;
            a[k3 - 1] = ak + bj;
            b[k2 - 1] = bk + aj;
            b[k3 - 1] = bk - aj;
            pos = k4 + span;
        } while (pos < limit);
        pos -= limit;
    } while (pos <= span);
    kk = pos;
}

// ck, sk at positions j = 1..f hold cos and sin of j * rad / f, filled from both ends, each
// entry one rotation on from the one before.
static void odd_tables(int32_t f) {
    jf = f;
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

// Any odd factor f: pair sums and differences into at, bt, then each output pair from them
// and the tables.
static void radix_odd(double* a, double* b, int32_t kspnn) {
    const int32_t f = jf, span = kspan, limit = nn;
    int32_t pos = kk;
    do {
        do {
            const double aa = a[pos - 1], bb = b[pos - 1];
            double ak = aa, bk = bb;
            int32_t k1 = pos + span, k2 = pos + kspnn;
            int32_t j = 1;
            do {
                k2 -= span;
                ++j;
                at[j - 1] = a[k1 - 1] + a[k2 - 1];
                ak = at[j - 1] + ak;
                bt[j - 1] = b[k1 - 1] + b[k2 - 1];
                bk = bt[j - 1] + bk;
                ++j;
                at[j - 1] = a[k1 - 1] - a[k2 - 1];
                bt[j - 1] = b[k1 - 1] - b[k2 - 1];
                k1 += span;
            } while (k1 < k2);
            a[pos - 1] = ak;
            b[pos - 1] = bk;
            k1 = pos;
            k2 = pos + kspnn;
            j = 1;
            int32_t k;
            do {
                k1 += span;
                k2 -= span;
                int32_t jj = j;
                ak = aa;
                bk = bb;
                double aj = 0.0, bj = 0.0;
                k = 1;
                do {
                    ++k;
                    ak = at[k - 1] * ck[jj - 1] + ak;
                    bk = bt[k - 1] * ck[jj - 1] + bk;
                    ++k;
                    aj = at[k - 1] * sk[jj - 1] + aj;
                    bj = bt[k - 1] * sk[jj - 1] + bj;
                    jj += j;
                    if (jj > f) jj -= f;
                } while (k < f);
                k = f - j;
                a[k1 - 1] = ak - bj;
                b[k1 - 1] = bk + aj;
                a[k2 - 1] = ak + bj;
                b[k2 - 1] = bk - aj;
                ++j;
            } while (j < k);
            pos += kspnn;
        } while (pos <= limit);
        pos -= limit;
    } while (pos <= span);
    kk = pos;
}

// The rotation the odd passes leave out: within a group the second value turns by (c1, s1),
// the third by its square, and so on.
static void rotate_groups(double* a, double* b, int32_t kspnn) {
    const int32_t span = kspan, step = jc, last = nt, stride = inc;
    const double dcos = cd, dsin = sd;
    int32_t pos = step + 1;
    do {
        double c1 = 1.0 - dcos, s1 = dsin;
        do {
            double c2 = c1, s2 = s1;
            pos += span;
            do {
                do {
                    const double ak = a[pos - 1], bk = b[pos - 1];
                    a[pos - 1] = c2 * ak - s2 * bk;
                    b[pos - 1] = s2 * ak + c2 * bk;
                    pos += kspnn;
                } while (pos <= last);
                const double ak = s1 * s2;
                s2 = s1 * c2 + c1 * s2;
                c2 = c1 * c2 - ak;
                pos = pos - last + span;
            } while (pos <= kspnn);
            rotate_step(c1, s1, dcos, dsin);
            pos = pos - kspnn + step;
        } while (pos <= span);
        pos = pos - span + step + stride;
    } while (pos <= step + step);
    kk = pos;
}

// Every factor but 2 and 4; the rotation step is left out after the last factor.
static void fac_imp(double* a, double* b) {
    const int32_t k = nfac[i - 1];
    const int32_t kspnn = kspan;
    kspan /= k;
    if (k == 3) {
        radix_3(a, b);
    } else if (k == 5) {
        radix_5(a, b);
    } else {
        if (k != jf) odd_tables(k);
        radix_odd(a, b, kspnn);
    }
    if (i == m) {
        flag = 1;
        return;
    }
    rotate_groups(a, b, kspnn);
}

static void exchange(double* __restrict a, double* __restrict b, int32_t p, int32_t q) {
    std::swap(a[p], a[q]);
    std::swap(b[p], b[q]);
}

// The exchanges along one dimension go in tiles at most this many positions wide: few
// enough lines that a tile's rows of a and b fit the ways of a cache set even where the
// caller's two arrays share their sets (at the same offset in a page), at the cost of
// using half lines.
constexpr int32_t tile_max = 4;
// Tiles that trade as vectors do one array at a time, so they can use whole lines.
constexpr int32_t vector_tile = 8;
static_assert(vector_tile <= max_factor, "a tile's side must fit its table of offsets");

// Offset of the square digits of v (0 <= v < their product) in reverse: digit j, least
// significant first in the radices nfac[0..kt-1], weighs np[j + 1].
static int32_t reversed(int32_t v) {
    int32_t offset = 0;
    for (int32_t j = 0; j < kt; ++j) {
        offset += v % nfac[j] * np[j + 1];
        v /= nfac[j];
    }
    return offset;
}

// The side of a tile: the product of the leading roots and a divisor of the next one, at
// most limit, but always the whole first root (so at most max_factor). Tiles start on
// multiples of the side, so a digit sum within a tile never carries and the reversed offset
// of a position is the tile's plus its own.
static int32_t tile_side(int32_t limit) {
    int32_t side = nfac[0];
    for (int32_t j = 1; j < kt && side < limit; ++j) {
        int32_t d = nfac[j];
        while (side * d > limit || nfac[j] % d != 0) --d;
        side *= d;
        if (d < nfac[j]) break;
    }
    return side;
}

// The pairs of one tile, corners p0 and q0, the value at p0 + within[t] + l trading with the
// one at q0 + t + within[l] (positions in units of stride). Along the tile's diagonals: a
// row's values lie a power of two apart, at 8192 a multiple of 4 KiB, and a load at the
// offset in its page of a store just made waits for that store; stepping row and column
// keeps them apart. A tile on the diagonal (p0 = q0) trades only the pairs below its own
// diagonal, which holds the fixed points.
static void exchange_tile(double* __restrict a, double* __restrict b, int32_t p0, int32_t q0,
                          int32_t side, const int32_t* within, int32_t stride) {
    if (p0 == q0) {
        for (int32_t t = 1; t < side; ++t)
            for (int32_t l = 0; l < t; ++l)
                exchange(a, b, p0 + within[t] + l * stride, p0 + t * stride + within[l]);
        return;
    }
    for (int32_t d = 0; d < side; ++d)
        for (int32_t t = 0, l = d; t < side; ++t, l = l + 1 < side ? l + 1 : 0)
            exchange(a, b, p0 + within[t] + l * stride, q0 + t * stride + within[l]);
}

// The same for tiles of four neighbouring values in one array: each row of a tile is one
// vector, and the tile trades with its mirror by two transposes, one on the diagonal.
[[gnu::always_inline]] static inline void transpose_tile_4(double* __restrict x, int32_t p0,
                                                           int32_t q0, const int32_t* within) {
    quad4 p[4], q[4];
#pragma GCC unroll 4
    for (int32_t t = 0; t < 4; ++t) {
        p[t] = load<quad4>(x + p0 + within[t]);
        q[t] = load<quad4>(x + q0 + within[t]);
    }
    transpose_4(p);
    transpose_4(q);
#pragma GCC unroll 4
    for (int32_t t = 0; t < 4; ++t) {
        store(x + p0 + within[t], q[t]);
        store(x + q0 + within[t], p[t]);
    }
}

// Tiles of eight, as four of four: block (r, c) of one tile trades with block (c, r) of its
// mirror, on the diagonal only the blocks on and above it.
[[gnu::target("avx")]] static void transpose_tile_8(double* __restrict x, int32_t p0, int32_t q0,
                                                    const int32_t* within) {
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = p0 == q0 ? r : 0; c < 2; ++c)
            transpose_tile_4(x, p0 + within[4 * r] + 4 * c, q0 + within[4 * c] + 4 * r, within);
}

// Along a single dimension, with l and h made of the square digits and Q their product, the
// value at l + Q mid + (n / Q) h trades places with the one at r'(h) + Q mid + (n / Q) r(l),
// r reversing the digits and r' its inverse. Writing h = r(u), the values at (l, u) and
// (u, l) trade: a transpose, done tile by tile so that the lines of a tile are used whole
// while they are loaded, each pair of tiles once.
static void exchange_tiles(double* __restrict a, double* __restrict b, int32_t roots) {
    const int32_t stride = inc;
    const bool vectors = wide_vectors && stride == 1 && tile_side(vector_tile) == vector_tile;
    const int32_t side = vectors ? vector_tile : tile_side(tile_max);
    int32_t within[max_factor];
    for (int32_t t = 0; t < side; ++t) within[t] = reversed(t);
    for (int32_t mid = 0; mid < np[kt]; mid += stride * roots) {
        for (int32_t u0 = 0; u0 < roots; u0 += side) {
            const int32_t high_u = mid + reversed(u0);
            for (int32_t l0 = 0; l0 <= u0; l0 += side) {
                const int32_t p0 = high_u + l0 * stride, q0 = mid + reversed(l0) + u0 * stride;
                if (vectors) {
                    transpose_tile_8(a, p0, q0, within);
                    transpose_tile_8(b, p0, q0, within);
                } else {
                    exchange_tile(a, b, p0, q0, side, within, stride);
                }
            }
        }
    }
}

// Along one dimension of a larger array: pos counts up, k2 is its digit-reversed partner, and
// where pos < k2 whole runs of jc positions are exchanged.
static void exchange_runs(double* a, double* b) {
    const int32_t span = kspan, step = jc, stride = inc, top = ks, last = nt;
    int32_t pos = step + 1;
    int32_t k2 = span + 1;
    int32_t j = 1;
    bool exchanging = true;
    for (;;) {
        if (exchanging) {
            for (;;) {
                const int32_t end = pos + step;
                do {
                    exchange(a, b, pos - 1, k2 - 1);
                    pos += stride;
                    k2 += stride;
                } while (pos < end);
                pos = pos + top - step;
                k2 = k2 + top - step;
                if (pos < last) continue;
                k2 = k2 - last + span;
                pos = pos - last + step;
                if (k2 >= top) break;
            }
        }
        // Carry in the reversed counter: its highest digit comes first.
        do {
            k2 -= np[j - 1];
            ++j;
            k2 = np[j] + k2;
        } while (k2 > np[j - 1]);
        j = 1;
        for (;;) {
            if (pos < k2) {
                exchanging = true;
                break;
            }
            pos += step;
            k2 += span;
            if (k2 < top) continue;
            if (pos >= top) return;
            exchanging = false;
            break;
        }
    }
}

// Digit reversal of the square factors, which the symmetric factor list makes a set of
// exchanges. np[j] becomes the weight of the j-th root's digit in reverse, np[2 kt + 2 - j]
// (np[2 kt + 1 - j] with no middle) its weight in natural order; k3 is the roots' product
// times inc.
static void permute_squares(int32_t ntot, int32_t n, double* a, double* b, int32_t& k3) {
    int32_t k = 2 * kt + 1;
    if (m < k) --k;
    np[k] = jc;
    int32_t j = 1;
    do {
        np[j] = np[j - 1] / nfac[j - 1];
        np[k - 1] = np[k] * nfac[j - 1];
        ++j;
        --k;
    } while (j < k);
    k3 = np[k];
    kspan = np[1];
    if (n == ntot) {
        exchange_tiles(a, b, k3 / inc);
    } else {
        exchange_runs(a, b);
    }
    jc = k3;
}

// The square-free digits: np(j) becomes the position that value j moves to, kspnn positions
// apart, and each cycle longer than one is followed from its lowest position.
static void digit_table(int32_t& k3) {
    int32_t j = m - kt;
    nfac[j] = 1;
    do {
        nfac[j - 1] = nfac[j - 1] * nfac[j];
        --j;
    } while (j != kt);
    ++kt;
    nn = nfac[kt - 1] - 1;
    if (nn > max_square_free) refuse("product of square free factors exceeds allowed limit\n", 2);
    int32_t jj = 0;
    for (j = 1; j <= nn; ++j) {
        int32_t k2 = nfac[kt - 1];
        int32_t k = kt + 1;
        kk = nfac[k - 1];
        jj = kk + jj;
        while (jj >= k2) {
            jj -= k2;
            k2 = kk;
            ++k;
            kk = nfac[k - 1];
            jj = kk + jj;
        }
        np[j - 1] = jj;
    }
    // Fixed points become -j; within a cycle each position but the first holds its
    // successor negated.
    for (j = 1;; ++j) {
        kk = np[j - 1];
        if (kk < 0) continue;
        if (kk != j) {
            do {
                const int32_t k = kk;
                kk = np[k - 1];
                np[k - 1] = -kk;
            } while (kk != j);
            k3 = kk;
            continue;
        }
        np[j - 1] = -j;
        if (j == nn) break;
    }
}

// Moves the blocks of jc positions along each cycle, at most maxf positions at a time
// through at and bt.
static void permute_square_free(double* a, double* b, int32_t k3) {
    const int32_t kspnn = np[kt];
    digit_table(k3);
    const int32_t maxf = inc * max_factor;
    for (nt -= kspnn; nt >= 0; nt -= kspnn) {
        const int32_t ii = nt - inc + 1;
        int32_t j = k3 + 1;
        do {
            do --j;
            while (np[j - 1] < 0);
            int32_t jj = jc;
            do {
                kspan = std::min(jj, maxf);
                jj -= kspan;
                int32_t k = np[j - 1];
                kk = jc * k + ii + jj;
                int32_t k1 = kk + kspan;
                int32_t k2 = 0;
                do {
                    ++k2;
                    at[k2 - 1] = a[k1 - 1];
                    bt[k2 - 1] = b[k1 - 1];
                    k1 -= inc;
                } while (k1 != kk);
                do {
                    k1 = kk + kspan;
                    k2 = k1 - jc * (k + np[k - 1]);
                    k = -np[k - 1];
                    do {
                        a[k1 - 1] = a[k2 - 1];
                        b[k1 - 1] = b[k2 - 1];
                        k1 -= inc;
                        k2 -= inc;
                    } while (k1 != kk);
                    kk = k2;
                } while (k != j);
                k1 = kk + kspan;
                k2 = 0;
                do {
                    ++k2;
                    a[k1 - 1] = at[k2 - 1];
                    b[k1 - 1] = bt[k2 - 1];
                    k1 -= inc;
                } while (k1 != kk);
            } while (jj != 0);
        } while (j != 1);
    }
}

// The passes leave each value at the position whose mixed-radix digits are its natural
// position's in reverse.
static void permute(int32_t ntot, int32_t n, double* a, double* b) {
    np[0] = ks;
    int32_t k3 = 0;
    if (kt > 0) permute_squares(ntot, n, a, b, k3);
    if (2 * kt + 1 >= m) return;
    permute_square_free(a, b, k3);
}

void sing(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn) {
    if (n < 2) refuse("n too small\n\r", 1);
    inc = isn;
    rad = 6.283185307179586;
    s72 = rad / 5.0;
    c72 = std::cos(s72);
    s72 = std::sin(s72);
    s120 = std::sqrt(0.75);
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
    do {
        sd = radf / kspan;
        cd = 2.0 * std::sin(sd) * std::sin(sd);
        sd = std::sin(sd + sd);
        kk = 1;
        ++i;
        if (nfac[i - 1] == 2) {
            radix_2(a, b);
        } else if (nfac[i - 1] == 4) {
            if (isn < 0) {
                radix_4<true>(a, b);
            } else {
                radix_4<false>(a, b);
            }
        } else {
            fac_imp(a, b);
        }
    } while (flag == 0);
    permute(ntot, n, a, b);
}

} // namespace fftscope
