// The transform's internals: shared by the engine's files and open to its tests.
#pragma once
#include <cstdint>

namespace fftscope {

// The factor list of every length that fits in 32 bits has room here.
constexpr int32_t max_passes = 23;

// The factors of a length in pass order, nfac[0..m-1]; the first kt of them are the square
// roots of its square factors, repeated in reverse at the end.
struct Factors {
    int32_t nfac[max_passes];
    int32_t m, kt;
};

Factors fac_des(int32_t n);

// Vectors of four doubles where the processor has them, else of two; tests turn them off
// to check the narrow ones.
extern bool wide_vectors;

// One step of a rotation recurrence: (c, s) turns by the angle whose increment is
// (1 - dcos, dsin); the correction g pulls the pair back to unit length.
inline void rotate_step(double& c, double& s, double dcos, double dsin) {
    const double u = c - (dcos * c + dsin * s);
    s = (dsin * c - dcos * s) + s;
    const double g = 0.5 / (u * u + s * s) + 0.5;
    s = g * s;
    c = g * u;
}

} // namespace fftscope
