// What a transform works out once for its length and keeps: its plan's passes with their
// rotation factors, or realtr's factors. They depend on the length, the distance between
// neighbouring values and the direction alone (and on the routes a plan takes). The store is
// a fixed pool, so nothing is allocated; a transform it has no room for works its factors
// out as it runs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fftscope {

struct StoreKey {
    int32_t n, jc; // realtr's under jc = 0
    bool forward;
    uint32_t variant; // the plan's routes and vector width
};

// The block kept under key, or nullptr.
void* factors_kept(const StoreKey& key);
// A new block of bytes under key, at the start of a cache line, for the caller to fill at
// once; nullptr where the store is off or has no room left.
void* factors_keep(const StoreKey& key, size_t bytes);
// Drops every kept block.
void factors_forget();
// Whether transforms keep and read their factors; tests turn it off to check the factors
// worked out as the passes run.
extern bool keep_factors;

} // namespace fftscope
