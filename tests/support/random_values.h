// Reproducible random doubles for the transform's tests and benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// count doubles uniform in [-1, 1), the same for the same seed.
inline std::vector<double> random_values(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v) x = dist(gen);
    return v;
}
