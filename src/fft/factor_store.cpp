// One block per key, each taken from the pool after the last; a transform that finds its
// key reads the block as it was filled.
#include "fft/factor_store.h"

namespace fftscope {

// The program's block lengths, 128 to 8192 forward, take about 400 KiB.
constexpr size_t pool_bytes = 768 * 1024;
constexpr int32_t max_entries = 64;
constexpr size_t line = 64;

struct Entry {
    StoreKey key;
    std::byte* block;
};

alignas(line) static std::byte pool[pool_bytes];
static Entry entries[max_entries];
static int32_t entry_count;
static size_t pool_used;

bool keep_factors = true;

static bool same(const StoreKey& x, const StoreKey& y) {
    return x.n == y.n && x.jc == y.jc && x.forward == y.forward && x.variant == y.variant;
}

void* factors_kept(const StoreKey& key) {
    if (!keep_factors) return nullptr;
    for (int32_t e = 0; e < entry_count; ++e)
        if (same(entries[e].key, key)) return entries[e].block;
    return nullptr;
}

void* factors_keep(const StoreKey& key, size_t bytes) {
    const size_t size = (bytes + line - 1) / line * line;
    if (!keep_factors || entry_count == max_entries || pool_used + size > pool_bytes)
        return nullptr;
    std::byte* const block = pool + pool_used;
    pool_used += size;
    entries[entry_count++] = {key, block};
    return block;
}

void factors_forget() {
    entry_count = 0;
    pool_used = 0;
}

} // namespace fftscope
