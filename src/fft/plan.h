// A transform's plan: its passes worked out once, before any of them runs, and walked by the
// driver. A pass reads its descriptor and the plan and changes neither. The passes index the
// data by element, from 0; the permutation's digit tables keep positions from 1.
#pragma once
#include <cstdint>

#include "fft/fft_anal_internal.h"

namespace fftscope {

// The odd-factor tables hold this many entries, and so many values move through the
// permutation's buffer at a time.
constexpr int32_t max_factor = 23;
// Room for the digit permutation of the square-free factors: their product at most 210.
constexpr int32_t max_square_free = 209;

// The fast paths a plan may take besides the plain sweep of each pass. Each has its gain on
// record in bench/README.md; the benchmarks plan without one to measure it.
enum route_bits : uint32_t {
    // Three radix-2 passes of few factors in a row in one sweep, each column of eight values
    // through all three in registers.
    route_three_halvings = 1u << 0,
    // A radix-2 pass of few factors with one table of them all in element order, each group
    // in vectors whole.
    route_short_halvings = 1u << 1,
    // With four-wide vectors, the last two radix-4 passes on neighbours (spans 4 and 1) in
    // one sweep, in blocks of sixteen values.
    route_last_two_quarters = 1u << 2,
    // With four-wide vectors, a last radix-4 pass on neighbours four groups at a time.
    route_neighbour_quarters = 1u << 3,
    // Odd passes and their rotation on neighbouring values take neighbouring groups in
    // vectors where a group has too few neighbouring values.
    route_odd_neighbour_groups = 1u << 4,
    // The square factors' exchanges along a single dimension in tiles whose lines are used
    // whole.
    route_tiles = 1u << 5,
    // With four-wide vectors, tiles of four or eight, each row a vector, each pair of tiles
    // traded by transposes.
    route_vector_tiles = 1u << 6,
};
// A radix-2 pass of at most this many factors is short: it keeps them all in one table, and
// three of them in a row go together.
constexpr int32_t short_turns = 64;
constexpr uint32_t all_routes = (1u << 7) - 1;

// The routine that takes a pass.
enum class Kernel : uint8_t {
    radix_2,            // runs of factors, each group and its mirror
    radix_2_short,      // one table of all its factors in element order
    three_halvings,     // this short radix-2 pass and the next two together
    radix_4,            // runs of factors
    last_two_4,         // this radix-4 pass and the last together
    neighbour_groups_4, // a last radix-4 pass four groups at a time
    radix_3,
    radix_5,
    radix_odd,
    taken, // taken through by the routine of an earlier pass
};

struct Pass {
    int32_t factor;
    int32_t kspnn; // the span before the pass: groups lie this far apart
    int32_t span;  // the span after it: the values of one butterfly lie this far apart
    int32_t turns; // the rotation factors of a group, span / jc
    // The rotation increment: with t = radf / kspnn, cd = 1 - cos 2t and sd = sin 2t.
    double sd, cd;
    Kernel kernel;
    // How many passes the kernel takes, this one included.
    int32_t covers;
    // An odd pass with passes after it turns its values in a rotation step of its own.
    bool rotated;
    // The pass's factors, kept by the store; nullptr where they are worked out as it runs.
    const double* factors;
};

// What a plan's passes depend on: the length, the distance jc, the direction, the width of
// the vectors and the routes it may take. This part is kept by the store.
struct Course {
    Factors factors;
    Pass pass[max_passes];
};

struct Plan {
    int32_t ntot, n;
    int32_t inc; // the storage stride
    int32_t nt;  // inc * ntot: one past the last element
    int32_t ks;  // inc * nspan
    int32_t jc;  // ks / n: the distance between neighbouring values of one line
    bool forward, wide;
    uint32_t routes;
    // 2 pi, and cos 72 degrees, sin 72 and sin 120 degrees, the sines negated going forward.
    double rad, c72, s72, s120;
    const Course* course;
    Course own; // where the course is not kept
};

void plan_transform(Plan& plan, int32_t ntot, int32_t n, int32_t nspan, int16_t isn,
                    uint32_t routes);
// sing by the routes given alone: the benchmarks measure each route against the plain sweep.
void sing_routed(double* a, double* b, int32_t ntot, int32_t n, int32_t nspan, int16_t isn,
                 uint32_t routes);

// The passes, each with its plan, and the permutation.
void radix_2(const Plan& plan, const Pass& p, double* a, double* b);
void radix_4(const Plan& plan, const Pass& p, double* a, double* b);
void fac_imp(const Plan& plan, const Pass& p, double* a, double* b);
void permute(const Plan& plan, double* a, double* b);

// The number of doubles in a pass's table of factors, and the table worked out: the values
// the pass works out as it runs where it has none.
int32_t radix_2_table_doubles(const Plan& plan, const Pass& p);
void radix_2_table(const Plan& plan, const Pass& p, double* t);
int32_t radix_4_table_doubles(const Plan& plan, const Pass& p);
void radix_4_table(const Plan& plan, const Pass& p, double* t);
int32_t odd_table_doubles(const Plan& plan, const Pass& p);
void odd_table(const Plan& plan, const Pass& p, double* t);

// Writes the message on standard output and ends the program with status.
[[noreturn]] void refuse(const char* message, int status);

} // namespace fftscope
