// The odd-factor passes, 3, 5 and any odd prime up to 23, and the rotation step that follows
// each of them but the last.
#include <cmath>

#include "fft/transform_state.h"

namespace fftscope {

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
void fac_imp(double* a, double* b) {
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

} // namespace fftscope
