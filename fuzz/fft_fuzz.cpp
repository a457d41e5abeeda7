// The transform against the tests' plain reference on whatever the bytes choose: a length it
// accepts, the sign, split or interleaved storage, the dimension (the fastest of a few lines,
// or the slowest), the vector width, the fast paths and the factor store off or on. Any value
// whose bits differ stops the run with the first such value named.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fft/factor_store.h"
#include "fft/fft_anal_internal.h"
#include "fft/plan.h"
#include "support/fft_lengths.h"
#include "support/fft_reference.h"

namespace {

const std::vector<int32_t>& lengths() {
    static const std::vector<int32_t> all = [] {
        std::vector<int32_t> v;
        for (int32_t n = 2; n <= 3000; ++n)
            if (transform_accepts(n)) v.push_back(n);
        for (int32_t n = 4096; n <= 8192; n *= 2) v.push_back(n);
        return v;
    }();
    return all;
}

const bool processor_wide = fftscope::wide_vectors;

struct Layout {
    int32_t ntot, n, nspan;
    int16_t isn;
};

void expect_same(const std::vector<double>& got, const std::vector<double>& want, const Layout& l,
                 const char* store) {
    for (size_t k = 0; k < want.size(); ++k) {
        if (std::bit_cast<uint64_t>(got[k]) == std::bit_cast<uint64_t>(want[k])) continue;
        std::fprintf(stderr,
                     "n = %d, ntot = %d, nspan = %d, isn = %d, %s vectors, store %s: first "
                     "difference at element %zu: engine %a, reference %a\n",
                     l.n, l.ntot, l.nspan, l.isn, fftscope::wide_vectors ? "four-wide" : "two-wide",
                     store, k, got[k], want[k]);
        std::abort();
    }
}

// The values as they lie: split arrays one after the other, or interleaved in one.
void transform(std::vector<double>& v, const Layout& l, uint32_t routes, bool reference) {
    const auto count = static_cast<size_t>(l.ntot);
    double* const a = v.data();
    double* const b = l.isn == 2 || l.isn == -2 ? a + 1 : a + count;
    if (reference)
        fft_reference::sing(a, b, l.ntot, l.n, l.nspan, l.isn);
    else
        fftscope::sing_routed(a, b, l.ntot, l.n, l.nspan, l.isn, routes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const std::vector<int32_t>& all = lengths();
    const int32_t n = all[(data[0] | data[1] << 8) % all.size()];
    const uint8_t flags = data[2];
    const int32_t lines = 1 + data[3] % 4;
    const bool slowest = data[3] & 0x80;
    const int16_t stride = flags & 2 ? 2 : 1;
    const Layout l{n * lines, n, slowest ? n * lines : n,
                   static_cast<int16_t>(flags & 1 ? stride : -stride)};
    const uint32_t routes = data[4] & fftscope::all_routes;
    fftscope::wide_vectors = processor_wide && (flags & 4);
    const bool store = flags & 8;

    // Exact values in [-1, 1) from the rest of the bytes, taken again from the start where
    // they run out.
    std::vector<double> in(2 * static_cast<size_t>(l.ntot));
    const uint8_t* const values = data + 5;
    const size_t value_bytes = size - 5;
    for (size_t k = 0; k < in.size(); ++k) {
        const size_t at = value_bytes >= 2 ? 2 * k % (value_bytes - value_bytes % 2) : 0;
        const int16_t v = value_bytes >= 2 ? static_cast<int16_t>(values[at] | values[at + 1] << 8)
                                           : static_cast<int16_t>(k * 7919);
        in[k] = v * 0x1p-15;
    }
    std::vector<double> want = in;
    transform(want, l, routes, true);

    fftscope::keep_factors = store;
    if (store) fftscope::factors_forget();
    for (const char* round :
         store ? std::vector<const char*>{"filling", "kept"} : std::vector<const char*>{"off"}) {
        std::vector<double> got = in;
        transform(got, l, routes, false);
        expect_same(got, want, l, round);
    }
    fftscope::keep_factors = true;
    return 0;
}
