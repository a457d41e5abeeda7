// Conventional memory: a 1 MiB arena in which every far pointer has a physical address
// (segment x 16 + offset), and the far heap that lives in its first 640 KiB.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t arena_bytes = 1u << 20;
constexpr uint32_t conventional_top = 640u * 1024u;
constexpr uint32_t default_heap_base = 0x10000;

extern uint8_t arena[arena_bytes];

// Empties the far heap; its blocks then start at heap_base + 16 (the block header comes first).
void arena_reset(uint32_t heap_base = default_heap_base);

void* farmalloc(uint32_t nbytes);                  // nullptr when the heap is short
void* farcalloc(uint32_t nunits, uint32_t unitsz); // zero-filled; nullptr when short
void farfree(void* block);                         // nullptr is ignored

// Segment:offset of a pointer into the arena, normalised so that the offset is below 16.
uint16_t FP_SEG(const void* p);
uint16_t FP_OFF(const void* p);
void* MK_FP(uint16_t seg, uint16_t off);
// Physical address of a pointer into the arena.
uint32_t phys_addr(const void* p);
