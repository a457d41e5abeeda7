#include "platform/ports.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct port_claim {
    uint16_t first;
    uint16_t count;
    port_reader in;
    port_writer out;
};

// The machine has a handful of devices; a claim beyond this many is a wiring fault.
constexpr int max_claims = 16;
port_claim claims[max_claims];
int claim_count = 0;

// Of overlapping claims the latest wins.
const port_claim* claim_of(uint16_t port) {
    for (int i = claim_count - 1; i >= 0; --i) {
        if (port >= claims[i].first && port - claims[i].first < claims[i].count) return &claims[i];
    }
    return nullptr;
}

// A device installed again claims its own ranges again: the old claim of the same range
// goes, so that the bus does not fill up.
void drop_same_range(uint16_t first, uint16_t count) {
    int kept = 0;
    for (int i = 0; i < claim_count; ++i)
        if (claims[i].first != first || claims[i].count != count) claims[kept++] = claims[i];
    claim_count = kept;
}

} // namespace

void ports_claim(uint16_t first, uint16_t count, port_reader in, port_writer out) {
    drop_same_range(first, count);
    if (claim_count == max_claims) {
        std::fprintf(stderr, "fftscope: more than %d I/O port claims\n", max_claims);
        std::abort();
    }
    claims[claim_count++] = {first, count, in, out};
}

void ports_reset() {
    claim_count = 0;
}

uint8_t inportb(uint16_t port) {
    const port_claim* c = claim_of(port);
    return c && c->in ? c->in(port) : 0xFF;
}

void outportb(uint16_t port, uint8_t value) {
    const port_claim* c = claim_of(port);
    if (c && c->out) c->out(port, value);
}
