#include "platform/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t arena[arena_bytes];

namespace {

// The far heap is a chain of blocks from heap_base to the top of conventional memory. Each
// block starts with a one-paragraph header; its size counts that header.
constexpr uint32_t paragraph = 16;

struct block_header {
    uint32_t paragraphs;
    uint32_t used;
};

constexpr uint32_t no_block = UINT32_MAX;

uint32_t heap_base = default_heap_base;
bool heap_formatted = false;

block_header header_at(uint32_t addr) {
    block_header h;
    std::memcpy(&h, arena + addr, sizeof h);
    return h;
}

void put_header(uint32_t addr, block_header h) {
    std::memset(arena + addr, 0, paragraph);
    std::memcpy(arena + addr, &h, sizeof h);
}

void format_heap(uint32_t base) {
    if (base > conventional_top) base = conventional_top;
    heap_base = (base + paragraph - 1) / paragraph * paragraph;
    heap_formatted = true;
    if (heap_base + paragraph > conventional_top) return;
    put_header(heap_base, {(conventional_top - heap_base) / paragraph, 0});
}

void ensure_heap() {
    if (!heap_formatted) format_heap(default_heap_base);
}

// The block after the one at addr, or no_block at the end of the heap. A header whose size would
// leave the heap ends the chain there, so a program that wrote over a header loses the
// blocks behind it instead of sending the walk out of the arena.
uint32_t next_block(uint32_t addr) {
    const uint32_t size = header_at(addr).paragraphs;
    if (size == 0 || size > (conventional_top - addr) / paragraph) return no_block;
    const uint32_t next = addr + size * paragraph;
    return next + paragraph <= conventional_top ? next : no_block;
}

uint32_t first_block() {
    return heap_base + paragraph <= conventional_top ? heap_base : no_block;
}

// Paragraphs for nbytes plus the header; 0 when no heap could hold them.
uint32_t paragraphs_for(uint32_t nbytes) {
    const uint32_t data = nbytes / paragraph + (nbytes % paragraph != 0);
    if (data >= conventional_top / paragraph) return 0;
    return data + 1;
}

void take(uint32_t addr, uint32_t need) {
    const uint32_t size = header_at(addr).paragraphs;
    // A remainder of one paragraph would be a header with no room behind it: give it away.
    if (size - need >= 2) {
        put_header(addr + need * paragraph, {size - need, 0});
        put_header(addr, {need, 1});
    } else {
        put_header(addr, {size, 1});
    }
}

void merge_with_next(uint32_t addr) {
    const uint32_t next = next_block(addr);
    if (next == no_block || header_at(next).used) return;
    put_header(addr, {header_at(addr).paragraphs + header_at(next).paragraphs, 0});
}

} // namespace

void arena_reset(uint32_t base) {
    format_heap(base);
}

void* farmalloc(uint32_t nbytes) {
    ensure_heap();
    const uint32_t need = paragraphs_for(nbytes);
    if (nbytes == 0 || need == 0) return nullptr;
    for (uint32_t addr = first_block(); addr != no_block; addr = next_block(addr)) {
        const block_header h = header_at(addr);
        if (h.used || h.paragraphs < need) continue;
        take(addr, need);
        return arena + addr + paragraph;
    }
    return nullptr;
}

void* farcalloc(uint32_t nunits, uint32_t unitsz) {
    const uint64_t nbytes = uint64_t{nunits} * unitsz;
    if (nbytes > UINT32_MAX) return nullptr;
    void* block = farmalloc(static_cast<uint32_t>(nbytes));
    if (block) std::memset(block, 0, nbytes);
    return block;
}

void farfree(void* block) {
    if (!block) return;
    ensure_heap();
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(arena);
    if (p < start + paragraph || p >= start + conventional_top) return;
    const uint32_t target = static_cast<uint32_t>(p - start) - paragraph;
    uint32_t previous = no_block;
    for (uint32_t addr = first_block(); addr != no_block;
         previous = addr, addr = next_block(addr)) {
        if (addr < target) continue;
        if (addr > target || !header_at(addr).used) return;
        put_header(addr, {header_at(addr).paragraphs, 0});
        merge_with_next(addr);
        if (previous != no_block && !header_at(previous).used) merge_with_next(previous);
        return;
    }
}

uint32_t phys_addr(const void* p) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(arena);
    if (addr < start || addr - start >= arena_bytes) {
        std::fprintf(stderr, "fftscope: a far pointer outside conventional memory\n");
        std::abort();
    }
    return static_cast<uint32_t>(addr - start);
}

uint16_t FP_SEG(const void* p) {
    return static_cast<uint16_t>(phys_addr(p) >> 4);
}

uint16_t FP_OFF(const void* p) {
    return static_cast<uint16_t>(phys_addr(p) & 0xF);
}

// Addresses past 1 MiB wrap to its start, as on the 8086.
void* MK_FP(uint16_t seg, uint16_t off) {
    return arena + ((uint32_t{seg} * 16 + off) & (arena_bytes - 1));
}
