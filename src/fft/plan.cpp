// The planner: a length's passes, the routine that takes each and the rotation factors each
// reads, worked out once and kept by the store with its tables.
#include "fft/plan.h"

#include <cmath>
#include <new>

#include "fft/factor_store.h"

namespace fftscope {

// cos 72 and sin 72 degrees, sin 120 degrees: the same for every call, so worked out once.
static const double cos_72 = std::cos(6.283185307179586 / 5.0);
static const double sin_72 = std::sin(6.283185307179586 / 5.0);
static const double sin_120 = std::sqrt(0.75);

// Marks a course kept for vectors of four apart from one kept for vectors of two.
constexpr uint32_t wide_variant = 1u << 31;

// Spans and rotation increments: each pass divides the span by its factor.
static void lay_out(Course& c, const Plan& plan) {
    const double radf = plan.jc * plan.rad * 0.5;
    int32_t kspan = plan.ks;
    for (int32_t i = 0; i < c.factors.m; ++i) {
        Pass& p = c.pass[i];
        p.factor = c.factors.nfac[i];
        p.kspnn = kspan;
        kspan /= p.factor;
        p.span = kspan;
        p.turns = kspan / plan.jc;
        p.sd = radf / p.kspnn;
        p.cd = 2.0 * std::sin(p.sd) * std::sin(p.sd);
        p.sd = std::sin(p.sd + p.sd);
        p.covers = 1;
        p.rotated = p.factor != 2 && p.factor != 4 && i + 1 < c.factors.m;
        p.factors = nullptr;
    }
}

static Kernel kernel_2(const Plan& plan, const Course& c, int32_t i) {
    const int32_t m = c.factors.m;
    const int32_t* nfac = c.factors.nfac;
    if (c.pass[i].turns > short_turns) return Kernel::radix_2;
    if (plan.routes & route_three_halvings && i + 2 < m && nfac[i + 1] == 2 && nfac[i + 2] == 2)
        return Kernel::three_halvings;
    return plan.routes & route_short_halvings ? Kernel::radix_2_short : Kernel::radix_2;
}

static Kernel kernel_4(const Plan& plan, const Course& c, int32_t i) {
    const Pass& p = c.pass[i];
    const bool neighbours = plan.wide && plan.jc == 1;
    if (neighbours && plan.routes & route_last_two_quarters && p.kspnn == 16 &&
        i + 1 < c.factors.m && c.factors.nfac[i + 1] == 4)
        return Kernel::last_two_4;
    if (neighbours && plan.routes & route_neighbour_quarters && p.span == 1)
        return Kernel::neighbour_groups_4;
    return Kernel::radix_4;
}

static Kernel kernel_odd(int32_t factor) {
    if (factor == 3) return Kernel::radix_3;
    if (factor == 5) return Kernel::radix_5;
    return Kernel::radix_odd;
}

static int32_t passes_taken(Kernel k) {
    if (k == Kernel::three_halvings) return 3;
    if (k == Kernel::last_two_4) return 2;
    return 1;
}

// The routine of every pass; a pass whose values an earlier routine takes through is taken.
static void choose_kernels(Course& c, const Plan& plan) {
    for (int32_t i = 0; i < c.factors.m; i += c.pass[i].covers) {
        Pass& p = c.pass[i];
        if (p.factor == 2)
            p.kernel = kernel_2(plan, c, i);
        else if (p.factor == 4)
            p.kernel = kernel_4(plan, c, i);
        else
            p.kernel = kernel_odd(p.factor);
        p.covers = passes_taken(p.kernel);
        for (int32_t j = 1; j < p.covers; ++j) c.pass[i + j].kernel = Kernel::taken;
    }
}

static int32_t table_doubles(const Plan& plan, const Pass& p) {
    if (p.kernel == Kernel::taken) return 0;
    if (p.factor == 2) return radix_2_table_doubles(plan, p);
    if (p.factor == 4) return radix_4_table_doubles(plan, p);
    return odd_table_doubles(plan, p);
}

static void fill_table(const Plan& plan, const Pass& p, double* t) {
    if (p.factor == 2)
        radix_2_table(plan, p, t);
    else if (p.factor == 4)
        radix_4_table(plan, p, t);
    else
        odd_table(plan, p, t);
}

// Tables start on cache lines.
static size_t line_doubles(size_t doubles) {
    return (doubles + 7) / 8 * 8;
}

static const size_t course_doubles = line_doubles((sizeof(Course) + 7) / sizeof(double));

// The course with every table worked out, in one block of the store after the course itself;
// nullptr where the store has no room.
static const Course* keep(const Course& c, const Plan& plan, const StoreKey& key) {
    size_t doubles = course_doubles;
    for (int32_t i = 0; i < c.factors.m; ++i)
        doubles += line_doubles(static_cast<size_t>(table_doubles(plan, c.pass[i])));
    void* const block = factors_keep(key, doubles * sizeof(double));
    if (!block) return nullptr;
    Course* const kept = new (block) Course(c);
    double* t = static_cast<double*>(block) + course_doubles;
    for (int32_t i = 0; i < c.factors.m; ++i) {
        Pass& p = kept->pass[i];
        const int32_t count = table_doubles(plan, p);
        if (count == 0) continue;
        fill_table(plan, p, t);
        p.factors = t;
        t += line_doubles(static_cast<size_t>(count));
    }
    return kept;
}

void plan_transform(Plan& plan, int32_t ntot, int32_t n, int32_t nspan, int16_t isn,
                    uint32_t routes) {
    plan.ntot = ntot;
    plan.n = n;
    plan.forward = isn < 0;
    plan.inc = plan.forward ? -isn : isn;
    plan.nt = plan.inc * ntot;
    plan.ks = plan.inc * nspan;
    plan.jc = plan.ks / n;
    plan.wide = wide_vectors;
    plan.routes = routes;
    plan.rad = plan.forward ? -6.283185307179586 : 6.283185307179586;
    plan.c72 = cos_72;
    plan.s72 = plan.forward ? -sin_72 : sin_72;
    plan.s120 = plan.forward ? -sin_120 : sin_120;
    const StoreKey key{n, plan.jc, plan.forward, routes | (plan.wide ? wide_variant : 0)};
    plan.course = static_cast<const Course*>(factors_kept(key));
    if (plan.course) return;
    Course& c = plan.own;
    c = Course{};
    c.factors = fac_des(n);
    // The odd passes' tables end at 23: refuse a larger factor before any pass writes.
    for (int32_t j = 0; j < c.factors.m; ++j)
        if (c.factors.nfac[j] > max_factor) refuse("prime factor exceeds allowed limit of 23\n", 2);
    lay_out(c, plan);
    choose_kernels(c, plan);
    plan.course = keep(c, plan, key);
    if (!plan.course) plan.course = &c;
}

} // namespace fftscope
