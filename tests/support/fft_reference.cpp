// Singleton's mixed-radix transform, one step after another. Every table and array is read
// at positions from 1: x[k] below is element k - 1 of the caller's array.
#include "support/fft_reference.h"

#include <cmath>

namespace fft_reference {
namespace {

// A data array read at positions from 1.
struct Positions {
    double* p;
    double& operator[](int32_t k) const { return p[k - 1]; }
};

// One transform's state; the tables have room for position 0, which nothing reads.
struct Transform {
    Positions a, b;
    // nfac holds the factors at 1 to m, and permute later turns part of it into running products.
    // np holds strides first and then the cycle table, whose last index is the square-free product
    // less one, so 210 entries serve a product of 210.
    int32_t nfac[24] = {}, np[210] = {};
    // Scratch for one group of an odd factor or one run of values in permute, and the cosines and
    // sines for the factor jf.
    double at[24] = {}, bt[24] = {}, ck[24] = {}, sk[24] = {};
    // The pair (1 - cd, sd) is the cosine and sine of the step from one rotation factor to the
    // next, set anew for each pass.
    double c72 = 0, s72 = 0, s120 = 0, rad = 0, radf = 0, sd = 0, cd = 0;
    // Distances count array positions. permute reuses nn, jc, kt, kspan and nt for its own ends,
    // so it has to come after the last pass.
    int32_t inc = 0, nt = 0, ks = 0, kspan = 0, nn = 0, jc = 0, kk = 0, i = 0, m = 0, kt = 0;
    int32_t jf = 0, flag = 0;

    void fac_des(int32_t n);
    void radix_2();
    void radix_4(int16_t isn);
    void fac_imp();
    void radix_3();
    void radix_5();
    void odd_tables(int32_t k);
    void general_odd(int32_t kspnn);
    void rotation(int32_t kspnn);
    void permute(int32_t ntot, int32_t n);
    void exchange(int32_t p, int32_t q);
};

// Square factors go in front, the square-free rest in the middle, and the square factors again in
// reverse. 48 gives 4, 3, 4 with kt = 1; 72 gives 3, 2, 2, 2, 3 with kt = 2.
void Transform::fac_des(int32_t n) {
    const auto append = [&](int32_t f) { nfac[++m] = f; };
    m = 0;
    int32_t k = n;
    while (k % 16 == 0) {
        append(4);
        k /= 16;
    }
    // 64 bits, because jj can pass the largest int32_t before it exceeds k.
    int64_t j = 3, jj = 9;
    do {
        while (k % jj == 0) {
            append(static_cast<int32_t>(j));
            k = static_cast<int32_t>(k / jj);
        }
        j += 2;
        jj = j * j;
    } while (jj <= k);
    if (k <= 4) {
        kt = m;
        if (k > 1) append(k);
    } else {
        // A 4 inside a larger rest is the square of 2: 8 becomes 2, 2, 2.
        if (k % 4 == 0) {
            append(2);
            k /= 4;
        }
        kt = m;
        j = 2;
        do {
            if (k % j == 0) {
                append(static_cast<int32_t>(j));
                k = static_cast<int32_t>(k / j);
            }
            j = ((j + 1) / 2) * 2 + 1;
        } while (j <= k);
    }
    for (int32_t root = kt; root >= 1; --root) append(nfac[root]);
}

// The corrected rotation step: (c, s) turns by the increment (1 - cd, sd).
void turn(double& c, double& s, double cd, double sd) {
    // The new cosine waits in u, because the new sine still needs the old c.
    const double u = c - (cd * c + sd * s);
    s = (sd * c - cd * s) + s;
    // One step towards 1 / sqrt(u * u + s * s), which pulls the pair back to length 1 so that
    // rounding does not build up. A squared length of 1.02 gives about 0.9902.
    const double g = 0.5 / (u * u + s * s) + 0.5;
    s = g * s;
    c = g * u;
}

void Transform::radix_2() {
    kspan /= 2;
    int32_t k1 = kspan + 2;
    // The first position of a span has the factor 1, so these pairs need only a sum and a
    // difference. Subtracting nn rather than nt also moves the start on by inc.
    for (;;) {
        const int32_t k2 = kk + kspan;
        const double ak = a[k2], bk = b[k2];
        a[k2] = a[kk] - ak;
        b[k2] = b[kk] - bk;
        a[kk] = a[kk] + ak;
        b[kk] = b[kk] + bk;
        kk = k2 + kspan;
        if (kk <= nn) continue;
        kk -= nn;
        if (kk <= jc) continue;
        break;
    }
    // With the span down to jc no position is left to rotate, so this was the last pass.
    if (kk > kspan) {
        flag = 1;
        return;
    }
    do {
        // The walk closes in from both ends. In the first pass for n = 8, positions 2 and 6 turn
        // by 45 degrees, 4 and 8 by 135, then 3 and 7 by 90, all negative when isn is.
        double c1 = 1.0 - cd, s1 = sd;
        int32_t k2;
        do {
            do {
                do {
                    k2 = kk + kspan;
                    const double ak = a[kk] - a[k2], bk = b[kk] - b[k2];
                    a[kk] = a[kk] + a[k2];
                    b[kk] = b[kk] + b[k2];
                    a[k2] = c1 * ak - s1 * bk;
                    b[k2] = s1 * ak + c1 * bk;
                    kk = k2 + kspan;
                } while (kk < nt);
                // The mirror group: the same factor with its cosine negated.
                k2 = kk - nt;
                c1 = -c1;
                kk = k1 - k2;
            } while (kk > k2);
            turn(c1, s1, cd, sd);
            kk += jc;
        } while (kk < k2);
        k1 = k1 + inc + inc;
        kk = (k1 - kspan) / 2 + jc;
    } while (kk <= jc + jc);
}

void Transform::radix_4(int16_t isn) {
    kspan /= 4;
    // These zeros are not used: s1 is 0 in the first round, which takes the branch without
    // products.
    double c2 = 0, s2 = 0, c3 = 0, s3 = 0;
    do {
        double c1 = 1.0, s1 = 0.0;
        do {
            do {
                const int32_t k1 = kk + kspan, k2 = k1 + kspan, k3 = k2 + kspan;
                double akp = a[kk] + a[k2], akm = a[kk] - a[k2];
                double ajp = a[k1] + a[k3];
                const double ajm = a[k1] - a[k3];
                a[kk] = akp + ajp;
                ajp = akp - ajp;
                double bkp = b[kk] + b[k2], bkm = b[kk] - b[k2];
                double bjp = b[k1] + b[k3];
                const double bjm = b[k1] - b[k3];
                b[kk] = bkp + bjp;
                bjp = bkp - bjp;
                // The quarter turn is a product with i or -i, done by swapping parts and signs;
                // isn picks the direction.
                if (isn >= 0) {
                    akp = akm - bjm;
                    akm = akm + bjm;
                    bkp = bkm + ajm;
                    bkm = bkm - ajm;
                } else {
                    akp = akm + bjm;
                    akm = akm - bjm;
                    bkp = bkm - ajm;
                    bkm = bkm + ajm;
                }
                if (s1 == 0.0) {
                    a[k1] = akp;
                    b[k1] = bkp;
                    a[k2] = ajp;
                    b[k2] = bjp;
                    a[k3] = akm;
                    b[k3] = bkm;
                } else {
                    a[k1] = akp * c1 - bkp * s1;
                    b[k1] = akp * s1 + bkp * c1;
                    a[k2] = ajp * c2 - bjp * s2;
                    b[k2] = ajp * s2 + bjp * c2;
                    a[k3] = akm * c3 - bkm * s3;
                    b[k3] = akm * s3 + bkm * c3;
                }
                kk = k3 + kspan;
            } while (kk <= nt);
            turn(c1, s1, cd, sd);
            // The square and cube come fresh from the corrected pair, so their errors do not carry
            // over from round to round.
            c2 = c1 * c1 - s1 * s1;
            s2 = 2.0 * c1 * s1;
            c3 = c2 * c1 - s2 * s1;
            s3 = c2 * s1 + s2 * c1;
            kk = kk - nt + jc;
        } while (kk <= kspan);
        kk = kk - kspan + inc;
    } while (kk <= jc);
    if (kspan == jc) flag = 1;
}

void Transform::radix_3() {
    for (;;) {
        const int32_t k1 = kk + kspan, k2 = k1 + kspan;
        double ak = a[kk], bk = b[kk];
        double aj = a[k1] + a[k2], bj = b[k1] + b[k2];
        a[kk] = ak + aj;
        b[kk] = bk + bj;
        // -0.5 is the cosine of 120 degrees, shared by both outputs; the sine part is added for
        // one and subtracted for the other.
        ak = -0.5 * aj + ak;
        bk = -0.5 * bj + bk;
        aj = (a[k1] - a[k2]) * s120;
        bj = (b[k1] - b[k2]) * s120;
        a[k1] = ak - bj;
        b[k1] = bk + aj;
        a[k2] = ak + bj;
        b[k2] = bk - aj;
        kk = k2 + kspan;
        if (kk < nn) continue;
        kk -= nn;
        if (kk <= kspan) continue;
        break;
    }
}

void Transform::radix_5() {
    // Cosine and sine of 144 degrees by the double-angle formulas; s2 takes its direction from the
    // sign of s72.
    const double c2 = c72 * c72 - s72 * s72, s2 = 2.0 * c72 * s72;
    for (;;) {
        const int32_t k1 = kk + kspan, k2 = k1 + kspan, k3 = k2 + kspan, k4 = k3 + kspan;
        const double akp = a[k1] + a[k4], akm = a[k1] - a[k4];
        const double bkp = b[k1] + b[k4], bkm = b[k1] - b[k4];
        const double ajp = a[k2] + a[k3], ajm = a[k2] - a[k3];
        const double bjp = b[k2] + b[k3], bjm = b[k2] - b[k3];
        const double aa = a[kk], bb = b[kk];
        a[kk] = aa + akp + ajp;
        b[kk] = bb + bkp + bjp;
        double ak = akp * c72 + ajp * c2 + aa, bk = bkp * c72 + bjp * c2 + bb;
        double aj = akm * s72 + ajm * s2, bj = bkm * s72 + bjm * s2;
        a[k1] = ak - bj;
        a[k4] = ak + bj;
        b[k1] = bk + aj;
        b[k4] = bk - aj;
        // Doubling 144 degrees gives 288, with the cosine of 72 and the negated sine, so the same
        // constants serve with their roles swapped.
        ak = akp * c2 + ajp * c72 + aa;
        bk = bkp * c2 + bjp * c72 + bb;
        aj = akm * s2 - ajm * s72;
        bj = bkm * s2 - bjm * s72;
        a[k2] = ak - bj;
        a[k3] = ak + bj;
        b[k2] = bk + aj;
        b[k3] = bk - aj;
        kk = k4 + kspan;
        if (kk < nn) continue;
        kk -= nn;
        if (kk <= kspan) continue;
        break;
    }
}

// ck, sk for the factor k, filled from both ends.
void Transform::odd_tables(int32_t k) {
    // The loop counts k down, so jf keeps the factor; it also tells fac_imp which tables are in
    // place.
    jf = k;
    double s1 = rad / k;
    const double c1 = std::cos(s1);
    s1 = std::sin(s1);
    ck[jf] = 1.0;
    sk[jf] = 0.0;
    int32_t j = 1;
    // Entry j comes from entry k by one more step and is then mirrored at the other end. For 7 the
    // pairs are 1 and 6, 2 and 5, 3 and 4.
    do {
        ck[j] = ck[k] * c1 + sk[k] * s1;
        sk[j] = ck[k] * s1 - sk[k] * c1;
        --k;
        ck[k] = ck[j];
        sk[k] = -sk[j];
        ++j;
    } while (j < k);
}

void Transform::general_odd(int32_t kspnn) {
    const int32_t f = jf;
    for (;;) {
        int32_t k1 = kk, k2 = kk + kspnn;
        const double aa = a[kk], bb = b[kk];
        double ak = aa, bk = bb;
        int32_t j = 1;
        k1 += kspan;
        // Pairs values from both ends: sums go to the even positions of at and bt, differences to
        // the odd ones. ak and bk add up to output 0.
        do {
            k2 -= kspan;
            ++j;
            at[j] = a[k1] + a[k2];
            ak = at[j] + ak;
            bt[j] = b[k1] + b[k2];
            bk = bt[j] + bk;
            ++j;
            at[j] = a[k1] - a[k2];
            bt[j] = b[k1] - b[k2];
            k1 += kspan;
        } while (k1 < k2);
        a[kk] = ak;
        b[kk] = bk;
        k1 = kk;
        k2 = kk + kspnn;
        j = 1;
        int32_t k;
        do {
            k1 += kspan;
            k2 -= kspan;
            int32_t jj = j;
            ak = aa;
            bk = bb;
            double aj = 0.0, bj = 0.0;
            k = 1;
            do {
                ++k;
                ak = at[k] * ck[jj] + ak;
                bk = bt[k] * ck[jj] + bk;
                ++k;
                aj = at[k] * sk[jj] + aj;
                bj = bt[k] * sk[jj] + bj;
                // The angle index wraps at f: for f = 7 and j = 3 it runs 3, 6, 2.
                jj += j;
                if (jj > f) jj -= f;
            } while (k < f);
            // Outputs j and f - j differ only in the sign of the sine part, so one round stores
            // both.
            k = f - j;
            a[k1] = ak - bj;
            b[k1] = bk + aj;
            a[k2] = ak + bj;
            b[k2] = bk - aj;
            ++j;
        } while (j < k);
        kk += kspnn;
        if (kk <= nn) continue;
        kk -= nn;
        if (kk <= kspan) continue;
        break;
    }
}

// Value j of each group turns by the j-th power of the group's factor.
void Transform::rotation(int32_t kspnn) {
    // The first position has the factor 1 and is passed over, as is value 0 of each group below.
    kk = jc + 1;
    do {
        double c2 = 1.0 - cd, s1 = sd;
        do {
            const double c1 = c2;
            double s2 = s1;
            kk += kspan;
            do {
                do {
                    const double ak = a[kk];
                    a[kk] = c2 * ak - s2 * b[kk];
                    b[kk] = s2 * ak + c2 * b[kk];
                    kk += kspnn;
                } while (kk <= nt);
                // The next power. The product of sines is taken first, since s2 is overwritten
                // before c2 is worked out.
                const double ak = s1 * s2;
                s2 = s1 * c2 + c1 * s2;
                c2 = c1 * c2 - ak;
                kk = kk - nt + kspan;
            } while (kk <= kspnn);
            // The powers have used up c2, so the group's own cosine comes back before it turns to
            // the next position.
            c2 = c1;
            turn(c2, s1, cd, sd);
            kk = kk - kspnn + jc;
        } while (kk <= kspan);
        kk = kk - kspan + jc + inc;
    } while (kk <= jc + jc);
}

void Transform::fac_imp() {
    const int32_t k = nfac[i];
    const int32_t kspnn = kspan;
    kspan /= k;
    if (k == 3) {
        radix_3();
    } else if (k == 5) {
        radix_5();
    } else {
        // Tables for a factor that comes back, as a mirrored square factor does, are reused unless
        // another general factor came between.
        if (k != jf) odd_tables(k);
        general_odd(kspnn);
    }
    if (i == m) {
        flag = 1;
        return;
    }
    rotation(kspnn);
}

void Transform::exchange(int32_t p, int32_t q) {
    double t = a[p];
    a[p] = a[q];
    a[q] = t;
    t = b[p];
    b[p] = b[q];
    b[q] = t;
}

// The steps jump between each other as they are written: each label is its step.
void Transform::permute(int32_t ntot, int32_t n) {
    // The longest run that at and bt can hold: 23 values, inc apart.
    const int32_t maxf = inc * 23;
    int32_t j, k, jj, k1, k2, k3 = 0, ii, kspnn;
    np[1] = ks;
    if (kt == 0) goto second_stage;
    k = 2 * kt + 1;
    if (m < k) --k;
    np[k + 1] = jc;
    j = 1;
    do {
        // Strides fill np from both ends. For n = 48, factors 4, 3, 4 and jc = 1, np becomes 48,
        // 12, 4, 1.
        np[j + 1] = np[j] / nfac[j];
        np[k] = np[k + 1] * nfac[j];
        ++j;
        --k;
    } while (j < k);
    k3 = np[k + 1];
    kspan = np[2];
    kk = jc + 1;
    k2 = kspan + 1;
    j = 1;
    if (n != ntot) goto m1;
s1:
    // One variate: single values trade places by exchanging their outer digits. For 48 the first
    // swaps are 2 with 13, 3 with 25 and 4 with 37.
    exchange(kk, k2);
    kk += inc;
    k2 = kspan + k2;
    if (k2 < ks) goto s1;
s2:
    // Counts with the carry running backwards: a full leading digit drops to 0 and the next one
    // goes up.
    k2 -= np[j];
    ++j;
    k2 = np[j + 1] + k2;
    if (k2 > np[j]) goto s2;
    j = 1;
s3:
    // Swaps only upwards. Otherwise the pair is done already or the position stays put, as 5 does
    // for 48, and a second swap would undo the first.
    if (kk < k2) goto s1;
    kk += inc;
    k2 = kspan + k2;
    if (k2 < ks) goto s3;
    if (kk < ks) goto s2;
    jc = k3;
    goto second_stage;
m1:
    // Several variates: the same walk, but each swap moves a run of jc positions and is repeated
    // in each span of ks up to nt.
    k = kk + jc;
    do {
        exchange(kk, k2);
        kk += inc;
        k2 += inc;
    } while (kk < k);
    kk = kk + ks - jc;
    k2 = k2 + ks - jc;
    if (kk < nt) goto m1;
    k2 = k2 - nt + kspan;
    kk = kk - nt + jc;
    if (k2 < ks) goto m1;
m2:
    k2 -= np[j];
    ++j;
    k2 = np[j + 1] + k2;
    if (k2 > np[j]) goto m2;
    j = 1;
m3:
    if (kk < k2) goto m1;
    kk += jc;
    k2 = kspan + k2;
    if (k2 < ks) goto m3;
    if (kk < ks) goto m2;
    jc = k3;
second_stage:
    // With at most one middle factor the order is already complete.
    if (2 * kt + 1 >= m) return;
    kspnn = np[kt + 1];
    j = m - kt;
    // Products from the right: middle factors 2, 3 become 6, 3, 1, and the factors themselves are
    // lost.
    nfac[j + 1] = 1;
    do {
        nfac[j] = nfac[j] * nfac[j + 1];
        --j;
    } while (j != kt);
    ++kt;
    nn = nfac[kt] - 1;
    jj = 0;
    j = 0;
    goto p3;
p1:
    jj -= k2;
    k2 = kk;
    ++k;
    kk = nfac[k];
p2:
    // Counts in mixed digits to find the block that belongs at each place; for 2, 3 np becomes 3,
    // 1, 4, 2, 5.
    jj = kk + jj;
    if (jj >= k2) goto p1;
    np[j] = jj;
p3:
    k2 = nfac[kt];
    k = kt + 1;
    kk = nfac[k];
    ++j;
    if (j <= nn) goto p2;
    j = 0;
c1:
    // Marks cycles: visited members turn negative and the first stays positive as leader. 3, 1, 4,
    // 2, 5 becomes 3, -1, -4, -2, -5 with k3 = 1, the last leader. The last block maps to itself,
    // which ends the search.
    ++j;
    kk = np[j];
    if (kk < 0) goto c1;
    if (kk != j) goto c2;
    np[j] = -j;
    if (j != nn) goto c1;
    goto r5;
c2:
    k = kk;
    kk = np[k];
    np[k] = -kk;
    if (kk != j) goto c2;
    k3 = kk;
    goto c1;
r1:
    --j;
    if (np[j] < 0) goto r1;
    jj = jc;
r2:
    // A block too long for the scratch moves in pieces, the last piece first.
    kspan = jj < maxf ? jj : maxf;
    jj -= kspan;
    k = np[j];
    kk = jc * k + ii + jj;
    k1 = kk + kspan;
    k2 = 0;
    do {
        ++k2;
        at[k2] = a[k1];
        bt[k2] = b[k1];
        k1 -= inc;
    } while (k1 != kk);
r3:
    k1 = kk + kspan;
    // np[k] is negative here, so the sum is the distance in blocks from k back to its source.
    k2 = k1 - jc * (k + np[k]);
    k = -np[k];
    do {
        a[k1] = a[k2];
        b[k1] = b[k2];
        k1 -= inc;
        k2 -= inc;
    } while (k1 != kk);
    kk = k2;
    if (k != j) goto r3;
    // The leader's old values have moved on, so the saved piece fills the gap they left.
    k1 = kk + kspan;
    k2 = 0;
    do {
        ++k2;
        a[k1] = at[k2];
        b[k1] = bt[k2];
        k1 -= inc;
    } while (k1 != kk);
    if (jj != 0) goto r2;
    if (j != 1) goto r1;
r5:
    j = k3 + 1;
    // Spans are handled from the last to the first, until nt goes below 0.
    nt -= kspnn;
    ii = nt - inc + 1;
    if (nt >= 0) goto r1;
}

} // namespace

void sing(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn) {
    Transform t;
    t.a = {a};
    t.b = {b};
    t.inc = isn;
    t.rad = 6.283185307179586;
    // s72 holds the angle itself until its cosine is taken.
    t.s72 = t.rad / 5.0;
    t.c72 = std::cos(t.s72);
    t.s72 = std::sin(t.s72);
    t.s120 = std::sqrt(0.75);
    if (isn < 0) {
        t.s72 = -t.s72;
        t.s120 = -t.s120;
        t.rad = -t.rad;
        t.inc = -t.inc;
    }
    t.nt = t.inc * ntot;
    t.ks = t.inc * nspan;
    t.kspan = t.ks;
    t.nn = t.nt - t.inc;
    t.jc = t.ks / n;
    t.radf = t.jc * t.rad * 0.5;
    t.i = 0;
    t.jf = 0;
    t.flag = 0;
    t.fac_des(n);
    do {
        // Half the step angle first: 1 - cos(x) equals 2 * sin(x / 2) squared, which keeps digits
        // that subtracting from 1 would lose. The span is the one before the pass divides it.
        t.sd = t.radf / t.kspan;
        t.cd = 2.0 * std::sin(t.sd) * std::sin(t.sd);
        t.sd = std::sin(t.sd + t.sd);
        t.kk = 1;
        ++t.i;
        if (t.nfac[t.i] == 2) {
            t.radix_2();
        } else if (t.nfac[t.i] == 4) {
            t.radix_4(isn);
        } else {
            t.fac_imp();
        }
    } while (t.flag == 0);
    // The passes leave the results in digit-reversed order.
    t.permute(ntot, n);
}

void realtr(double* a, double* b, int32_t n, int16_t isn) {
    const int32_t nh = n / 2;
    double sd = 1.5707963267948966 / n;
    const double cd = 2.0 * std::sin(sd) * std::sin(sd);
    sd = std::sin(sd + sd);
    double sn = 0.0, cn;
    if (isn < 0) {
        cn = 1.0;
        // Element 0 has its partner at n, so both arrays need n + 1 places.
        a[n] = a[0];
        b[n] = b[0];
    } else {
        cn = -1.0;
        sd = -sd;
    }
    for (int32_t j = 0; j <= nh; ++j) {
        // For an even n the last round has j == k, and the stores to j, coming second, are the
        // ones that stay.
        const int32_t k = n - j;
        const double aa = a[j] + a[k], ba = b[j] + b[k];
        const double bb = b[j] - b[k], ab = a[k] - a[j];
        const double re = cn * ba + sn * ab;
        const double em = -sn * ba + cn * ab;
        b[k] = em - bb;
        b[j] = em + bb;
        a[k] = aa - re;
        a[j] = aa + re;
        turn(cn, sn, cd, sd);
    }
}

void spectrum_of_block(const uint8_t* samples, int32_t n, double* re, double* im) {
    for (int32_t j = 0; j < n; ++j) {
        // Centres the bytes on 0: 0 becomes -128, 128 becomes 0 and 255 becomes 127. Both arrays
        // get the same values.
        re[j] = static_cast<double>(samples[j]) - 128.0;
        im[j] = re[j];
    }
    re[n] = 0.0;
    im[n] = 0.0;
    sing(re, im, n, n, n, -1);
    realtr(re, im, n, -1);
}

} // namespace fft_reference
