// The output permutation: the passes leave the values in digit-reversed order.
#include <algorithm>
#include <utility>

#include "fft/plan.h"
#include "fft/vectors.h"

namespace fftscope {

// The permutation's own state: the factors (the square-free ones become running products),
// the digit weights and the square-free digits' permutation in np, and the positions it
// works out from the plan. Positions count from 1, as in np's entries.
struct Digits {
    int32_t nfac[max_passes];
    int32_t m, kt;
    int32_t np[max_square_free];
    int32_t inc, jc, ks, nt, kspan;
};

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
static int32_t reversed(const Digits& d, int32_t v) {
    int32_t offset = 0;
    for (int32_t j = 0; j < d.kt; ++j) {
        offset += v % d.nfac[j] * d.np[j + 1];
        v /= d.nfac[j];
    }
    return offset;
}

// The side of a tile: the product of the leading roots and a divisor of the next one, at
// most limit, but always the whole first root (so at most max_factor). Tiles start on
// multiples of the side, so a digit sum within a tile never carries and the reversed offset
// of a position is the tile's plus its own.
static int32_t tile_side(const Digits& digits, int32_t limit) {
    int32_t side = digits.nfac[0];
    for (int32_t j = 1; j < digits.kt && side < limit; ++j) {
        const int32_t root = digits.nfac[j];
        int32_t d = root;
        while (side * d > limit || root % d != 0) --d;
        side *= d;
        if (d < root) break;
    }
    return side;
}

// The pairs of one tile, corners p0 and q0, the value at p0 + within[t] + l trading with the
// one at q0 + t + within[l] (positions in units of stride), in the tile at every middle
// digit. Along the tile's diagonals: a row's values lie a power of two apart, at 8192 a
// multiple of 4 KiB, and a load at the offset in its page of a store just made waits for
// that store; stepping row and column keeps them apart. A tile on the diagonal (p0 = q0)
// trades only the pairs below its own diagonal, which holds the fixed points. The pairs are
// listed once: the tile's nested loops, a few steps each, cost more than its exchanges.
static void exchange_tile(double* __restrict a, double* __restrict b, int32_t p0, int32_t q0,
                          int32_t side, const int32_t* within, int32_t stride, int32_t mids,
                          int32_t mid_step) {
    int32_t p[max_factor * max_factor], q[max_factor * max_factor];
    int32_t count = 0;
    const auto pair = [&](int32_t t, int32_t l) {
        p[count] = p0 + within[t] + l * stride;
        q[count++] = q0 + t * stride + within[l];
    };
    if (p0 == q0) {
        for (int32_t t = 1; t < side; ++t)
            for (int32_t l = 0; l < t; ++l) pair(t, l);
    } else {
        for (int32_t d = 0; d < side; ++d)
            for (int32_t t = 0, l = d; t < side; ++t, l = l + 1 < side ? l + 1 : 0) pair(t, l);
    }
    for (int32_t mid = 0; mid < mids; mid += mid_step)
        for (int32_t k = 0; k < count; ++k) exchange(a, b, p[k] + mid, q[k] + mid);
}

#if FFTSCOPE_AVX
// The same for tiles of four neighbouring values: each row of a tile is one vector, and the
// tile trades with its mirror by two transposes, one on the diagonal. rows holds the
// offsets of the rows.
[[gnu::always_inline]] static inline void transpose_tile_4(double* __restrict x, int32_t p0,
                                                           int32_t q0, const int32_t (&rows)[4]) {
    quad4 p[4], q[4];
#pragma GCC unroll 4
    for (int32_t t = 0; t < 4; ++t) {
        p[t] = load<quad4>(x + p0 + rows[t]);
        q[t] = load<quad4>(x + q0 + rows[t]);
    }
    transpose_4(p);
    transpose_4(q);
#pragma GCC unroll 4
    for (int32_t t = 0; t < 4; ++t) {
        store(x + p0 + rows[t], q[t]);
        store(x + q0 + rows[t], p[t]);
    }
}

// Tiles of four or eight, as blocks of four: block (r, c) of one tile trades with block
// (c, r) of its mirror, on the diagonal only the blocks on and above it; each pair of
// blocks at every middle digit.
[[gnu::target("avx")]] static void transpose_tile(double* __restrict x, int32_t p0, int32_t q0,
                                                  const int32_t* within, int32_t blocks,
                                                  int32_t mids, int32_t mid_step) {
    // Locals: the stores could otherwise alias within and reload it.
    const int32_t rows[4] = {within[0], within[1], within[2], within[3]};
    for (int32_t r = 0; r < blocks; ++r) {
        for (int32_t c = p0 == q0 ? r : 0; c < blocks; ++c) {
            const int32_t p = p0 + within[4 * r] + 4 * c, q = q0 + within[4 * c] + 4 * r;
            for (int32_t mid = 0; mid < mids; mid += mid_step)
                transpose_tile_4(x, p + mid, q + mid, rows);
        }
    }
}
#endif

// Along a single dimension, with l and h made of the square digits and Q their product, the
// value at l + Q mid + (n / Q) h trades places with the one at r'(h) + Q mid + (n / Q) r(l),
// r reversing the digits and r' its inverse. Writing h = r(u), the values at (l, u) and
// (u, l) trade: a transpose, done tile by tile so that the lines of a tile are used whole
// while they are loaded, each pair of tiles once.
static void exchange_tiles(const Plan& plan, const Digits& d, double* __restrict a,
                           double* __restrict b, int32_t roots) {
    const int32_t stride = d.inc;
    // Tiles of eight where the roots allow, else of four, trade as vectors.
    const bool eights = tile_side(d, vector_tile) == vector_tile;
    const bool vectors = FFTSCOPE_AVX && plan.wide && plan.routes & route_vector_tiles &&
                         stride == 1 && (eights || tile_side(d, tile_max) == tile_max);
    const int32_t side = vectors && eights ? vector_tile : tile_side(d, tile_max);
    int32_t within[max_factor];
    for (int32_t t = 0; t < side; ++t) within[t] = reversed(d, t);
    // The middle digits innermost: each pair of tiles' reversed offsets, which take a
    // division per digit, are worked out once for all of them.
    const int32_t mids = d.np[d.kt], mid_step = stride * roots;
    for (int32_t u0 = 0; u0 < roots; u0 += side) {
        const int32_t high_u = reversed(d, u0);
        for (int32_t l0 = 0; l0 <= u0; l0 += side) {
            const int32_t p0 = high_u + l0 * stride, q0 = reversed(d, l0) + u0 * stride;
#if FFTSCOPE_AVX
            if (vectors) {
                transpose_tile(a, p0, q0, within, side / 4, mids, mid_step);
                transpose_tile(b, p0, q0, within, side / 4, mids, mid_step);
                continue;
            }
#endif
            exchange_tile(a, b, p0, q0, side, within, stride, mids, mid_step);
        }
    }
}

// The plain exchanges, for any dimension: pos counts up, k2 is its digit-reversed partner,
// and where pos < k2 whole runs of jc positions are exchanged.
static void exchange_runs(const Digits& d, double* a, double* b) {
    const int32_t span = d.kspan, step = d.jc, stride = d.inc, top = d.ks, last = d.nt;
    const int32_t* const np = d.np;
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
// times inc. Tiles along a single dimension, the plain exchanges along any.
static void permute_squares(const Plan& plan, Digits& d, double* a, double* b, int32_t& k3) {
    int32_t* const np = d.np;
    int32_t k = 2 * d.kt + 1;
    if (d.m < k) --k;
    np[k] = d.jc;
    int32_t j = 1;
    do {
        np[j] = np[j - 1] / d.nfac[j - 1];
        np[k - 1] = np[k] * d.nfac[j - 1];
        ++j;
        --k;
    } while (j < k);
    k3 = np[k];
    d.kspan = np[1];
    if (plan.n == plan.ntot && plan.routes & route_tiles) {
        exchange_tiles(plan, d, a, b, k3 / d.inc);
    } else {
        exchange_runs(d, a, b);
    }
    d.jc = k3;
}

// The square-free digits: np(j) becomes the position that value j moves to, kspnn positions
// apart, and each cycle longer than one is followed from its lowest position.
static void digit_table(Digits& d, int32_t& k3) {
    int32_t* const nfac = d.nfac;
    int32_t* const np = d.np;
    int32_t j = d.m - d.kt;
    nfac[j] = 1;
    do {
        nfac[j - 1] = nfac[j - 1] * nfac[j];
        --j;
    } while (j != d.kt);
    const int32_t kt = ++d.kt;
    const int32_t nn = nfac[kt - 1] - 1;
    if (nn > max_square_free) refuse("product of square free factors exceeds allowed limit\n", 2);
    int32_t jj = 0;
    for (j = 1; j <= nn; ++j) {
        int32_t k2 = nfac[kt - 1];
        int32_t k = kt + 1;
        int32_t kk = nfac[k - 1];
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
        int32_t kk = np[j - 1];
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

// Values of a and of b, stride apart: a block of the data, or at and bt.
struct Block {
    double *a, *b;
    int32_t stride;
};

// count values of both arrays from one block to another, in one loop, two at a time where
// the stride is 1: a call of memcpy for a block this short costs more than the block.
[[gnu::always_inline]] static inline void move_values(Block to, Block from, int32_t count) {
    int32_t v = 0;
    if (to.stride == 1 && from.stride == 1) {
        for (; v + 2 <= count; v += 2) {
            store(to.a + v, load<pair2>(from.a + v));
            store(to.b + v, load<pair2>(from.b + v));
        }
    }
    for (; v < count; ++v) {
        to.a[v * to.stride] = from.a[v * from.stride];
        to.b[v * to.stride] = from.b[v * from.stride];
    }
}

// Moves the blocks of jc positions along each cycle, at most maxf positions at a time
// through the buffer.
static void permute_square_free(Digits& d, double* a, double* b, int32_t k3) {
    const int32_t kspnn = d.np[d.kt];
    digit_table(d, k3);
    const int32_t* const np = d.np;
    const int32_t inc = d.inc, jc = d.jc, maxf = inc * max_factor;
    const int32_t first = inc - 1;
    double at[max_factor], bt[max_factor];
    const Block saved{at, bt, 1};
    const auto data = [&](int32_t pos) { return Block{a + pos + first, b + pos + first, inc}; };
    for (int32_t nt = d.nt - kspnn; nt >= 0; nt -= kspnn) {
        const int32_t ii = nt - inc + 1;
        int32_t j = k3 + 1;
        do {
            do --j;
            while (np[j - 1] < 0);
            int32_t jj = jc;
            do {
                const int32_t kspan = std::min(jj, maxf);
                jj -= kspan;
                int32_t k = np[j - 1];
                int32_t kk = jc * k + ii + jj;
                // The block after position kk: kspan positions, count values inc apart.
                const int32_t count = kspan / inc;
                move_values(saved, data(kk), count);
                do {
                    const int32_t from = kk - jc * (k + np[k - 1]);
                    k = -np[k - 1];
                    move_values(data(kk), data(from), count);
                    kk = from;
                } while (k != j);
                move_values(data(kk), saved, count);
            } while (jj != 0);
        } while (j != 1);
    }
}

// The passes leave each value at the position whose mixed-radix digits are its natural
// position's in reverse.
void permute(const Plan& plan, double* a, double* b) {
    Digits d;
    const Factors& f = plan.course->factors;
    std::copy(f.nfac, f.nfac + max_passes, d.nfac);
    d.m = f.m;
    d.kt = f.kt;
    d.inc = plan.inc;
    d.jc = plan.jc;
    d.ks = plan.ks;
    d.nt = plan.nt;
    d.kspan = 0;
    d.np[0] = d.ks;
    int32_t k3 = 0;
    if (d.kt > 0) permute_squares(plan, d, a, b, k3);
    if (2 * d.kt + 1 >= d.m) return;
    permute_square_free(d, a, b, k3);
}

} // namespace fftscope
