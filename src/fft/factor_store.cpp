// Tables are kept in the order a transform asks for them, one entry per length, direction
// and distance; a transform that finds its entry reads the tables back in the same order.
#include "fft/factor_store.h"

#include <algorithm>

namespace fftscope {

// The program's block lengths, 128 to 8192 forward, take about 400 KiB.
constexpr size_t pool_bytes = 768 * 1024;
constexpr int32_t max_entries = 64;
constexpr size_t line = 64;

struct Entry {
    int32_t n, jc;
    bool forward;
    size_t begin;
};

alignas(line) static std::byte pool[pool_bytes];
static Entry entries[max_entries];
static int32_t entry_count;
static size_t pool_used;

// What the running transform does with its tables.
enum class Mode { read, fill, none };
static Mode mode = Mode::none;
static size_t cursor;

bool keep_factors = true;

void factors_begin(int32_t n, int32_t jc, bool forward) {
    if (!keep_factors) {
        mode = Mode::none;
        return;
    }
    const Entry* last = entries + entry_count;
    const Entry* found =
        std::find_if(static_cast<const Entry*>(entries), last, [&](const Entry& e) {
            return e.n == n && e.jc == jc && e.forward == forward;
        });
    if (found != last) {
        mode = Mode::read;
        cursor = found->begin;
        return;
    }
    if (entry_count == max_entries) {
        mode = Mode::none;
        return;
    }
    mode = Mode::fill;
    cursor = pool_used;
    entries[entry_count] = {n, jc, forward, pool_used};
}

void* factors_next(size_t bytes, bool& fill) {
    fill = mode == Mode::fill;
    if (mode == Mode::none) return nullptr;
    const size_t size = (bytes + line - 1) / line * line;
    if (mode == Mode::fill && cursor + size > pool_bytes) {
        // No room for the whole transform: the rest of it works its factors out on the fly.
        mode = Mode::none;
        fill = false;
        return nullptr;
    }
    void* table = pool + cursor;
    cursor += size;
    return table;
}

void factors_end() {
    if (mode == Mode::fill) {
        ++entry_count;
        pool_used = cursor;
    }
    mode = Mode::none;
}

void factors_forget() {
    entry_count = 0;
    pool_used = 0;
    mode = Mode::none;
}

} // namespace fftscope
