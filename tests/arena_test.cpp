/*
 * Checks the far heap and the segment arithmetic by comparing physical addresses inside the arena.
 * The fixture empties the heap before and after each test, so a test may move the heap base
 * without affecting the next. The expected addresses rest on two rules: blocks start on 16-byte
 * paragraphs, and each has a 16-byte header directly before it. Tests of reuse and joining rely on
 * first-fit placement, which makes the address of the next block predictable.
 */
#include "platform/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t heap_bytes = conventional_top - default_heap_base;
// The largest block an empty default heap holds: all of it but one header.
constexpr uint32_t largest_block = heap_bytes - 16;

class ArenaTest : public ::testing::Test {
  protected:
    void SetUp() override { arena_reset(); }
    void TearDown() override { arena_reset(); }
};

uint32_t phys(const void* p) {
    return phys_addr(p);
}

TEST_F(ArenaTest, FirstBlockFollowsItsHeaderAtTheHeapBase) {
    struct {
        uint32_t base, first_block;
    } cases[] = {
        {0x10000, 0x10010},
        {0x12340, 0x12350},
        {0x12345, 0x12360}, // a base inside a paragraph starts at the next one
        {0x00000, 0x00010},
    };
    for (const auto& c : cases) {
        arena_reset(c.base);
        EXPECT_EQ(phys(farmalloc(100)), c.first_block) << "heap base " << std::hex << c.base;
    }
}

TEST_F(ArenaTest, BlocksAreParagraphAlignedDisjointAndBelowConventionalTop) {
    std::vector<std::pair<uint32_t, uint32_t>> blocks; // start, length
    // Sizes on both sides of a paragraph, and some beyond 64 KB, more than one segment spans.
    const uint32_t sizes[] = {1, 15, 16, 17, 1000, 65536, 131000, 8193 * 8};
    for (uint32_t n : sizes) {
        void* p = farmalloc(n);
        ASSERT_NE(p, nullptr) << n;
        const uint32_t start = phys(p);
        EXPECT_EQ(start % 16, 0u) << n;
        EXPECT_GE(start, default_heap_base + 16) << n;
        EXPECT_LE(start + n, conventional_top) << n;
        for (auto [s, len] : blocks) EXPECT_TRUE(start >= s + len || start + n <= s) << n;
        blocks.emplace_back(start, n);
    }
}

TEST_F(ArenaTest, AllocationFailsWhenTheHeapIsShort) {
    EXPECT_EQ(farmalloc(largest_block + 1), nullptr);
    EXPECT_EQ(farmalloc(arena_bytes), nullptr);
    // Adding a header to this size in 32 bits would wrap to a small number that seems to fit.
    EXPECT_EQ(farmalloc(UINT32_MAX), nullptr);
    void* whole = farmalloc(largest_block);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(phys(whole) + largest_block, conventional_top);
    EXPECT_EQ(farmalloc(1), nullptr);
    // Even an empty block needs a header, and the heap has no room left for one.
    EXPECT_EQ(farmalloc(0), nullptr);
}

TEST_F(ArenaTest, HeapWithNoRoomAboveItsBaseGivesNothing) {
    // At conventional_top - 16 a header would fit but no data; the last two bases lie above the
    // heap's top altogether.
    for (uint32_t base : {conventional_top, conventional_top - 16, arena_bytes - 1, UINT32_MAX}) {
        arena_reset(base);
        EXPECT_EQ(farmalloc(1), nullptr) << std::hex << base;
    }
    // The smallest heap that works: 16 bytes of header and 16 of data.
    arena_reset(conventional_top - 32);
    EXPECT_NE(farmalloc(16), nullptr);
}

TEST_F(ArenaTest, ReleasedBlockIsReusedFirstFit) {
    void* a = farmalloc(1000);
    // b stays taken so that the hole left by a cannot join the free space behind it; otherwise the
    // 2000 bytes would fit at a as well.
    void* b = farmalloc(1000);
    farfree(a);
    EXPECT_EQ(farmalloc(500), a);              // the first hole that fits
    EXPECT_GT(phys(farmalloc(2000)), phys(b)); // does not fit the rest of the hole
}

// Whatever the order of release, neighbouring free blocks join again into the whole heap.
TEST_F(ArenaTest, ReleaseInAnyOrderCoalescesTheHeap) {
    // The orders make a block join a free neighbour after it, before it, or on both sides at once,
    // as when the middle one goes last in {0, 2, 1}.
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}};
    for (const auto& order : orders) {
        arena_reset();
        void* blocks[3] = {farmalloc(5000), farmalloc(70000), farmalloc(33)};
        for (int i : order) farfree(blocks[i]);
        // Succeeds only if everything joined: a single leftover header would leave the heap 16
        // bytes short.
        EXPECT_NE(farmalloc(largest_block), nullptr)
            << "order " << order[0] << order[1] << order[2];
    }
}

TEST_F(ArenaTest, ReleaseOfWhatIsNotALiveBlockIsIgnored) {
    char outside = 0;
    char* a = static_cast<char*>(farmalloc(100));
    char* b = static_cast<char*>(farmalloc(100));
    farfree(b);
    // In turn: null, an address inside a block, a block's header, a block already released, memory
    // outside the arena, and the arena's first and last bytes.
    void* not_blocks[] = {nullptr, a + 1, a - 16, b, &outside, arena, arena + arena_bytes - 1};
    for (void* p : not_blocks) farfree(p);
    // a is still taken: a new block does not land on it, and b's hole is still whole.
    EXPECT_EQ(farmalloc(100), b);
    farfree(a);
    EXPECT_EQ(farmalloc(100), a);
}

TEST_F(ArenaTest, CallocZeroFillsReusedMemory) {
    void* dirty = farmalloc(4096);
    std::memset(dirty, 0xAA, 4096);
    farfree(dirty);
    const auto* p = static_cast<const uint8_t*>(farcalloc(512, 8));
    // The block must be the dirtied one, or finding zeros in it would prove nothing.
    ASSERT_EQ(p, dirty);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
}

TEST_F(ArenaTest, CallocRefusesCountsWhoseProductOverflows) {
    EXPECT_EQ(farcalloc(0x80000000u, 2), nullptr); // wraps to 0 in 32 bits
    // The product is 0x100020001, which wraps to 0x20001, or 131073 bytes: a size the heap could
    // grant, so the overflow itself has to be noticed.
    EXPECT_EQ(farcalloc(0x10001u, 0x10001u), nullptr);
    EXPECT_EQ(farcalloc(UINT32_MAX, UINT32_MAX), nullptr);
    EXPECT_NE(farcalloc(8193, sizeof(double)), nullptr);
}

// The start-up order: the sound buffer first, then the two spectrum arrays.
TEST_F(ArenaTest, StartUpAllocationsFitWithAPageAlignedSoundBuffer) {
    void* data = farmalloc(131000);
    ASSERT_NE(data, nullptr);
    // Rounds up to the next 64 KB page: data at 0x10010 gives page 2, hence segment 0x2000 and
    // address 0x20000.
    const uint32_t page = (phys(data) + 65535) / 65536 % 16;
    const void* aligned = MK_FP(static_cast<uint16_t>(page * 0x1000), 0);
    EXPECT_EQ(phys(aligned) % 65536, 0u);
    EXPECT_GE(phys(aligned), phys(data));
    // Rounding up skips at most 65535 bytes, and 131000 - 65535 leaves 65465 in the worst case.
    EXPECT_LE(phys(aligned) + 65465, phys(data) + 131000);
    EXPECT_NE(farcalloc(8193, sizeof(double)), nullptr);
    EXPECT_NE(farcalloc(8193, sizeof(double)), nullptr);
}

// A normalised pointer has its offset in 0..15 and the rest in the segment, so each address has
// exactly one such pair and survives the round trip.
TEST_F(ArenaTest, SegmentOffsetAreNormalised) {
    struct {
        uint32_t phys;
        uint16_t seg, off;
    } cases[] = {
        {0x00000, 0x0000, 0x0}, {0x12350, 0x1235, 0x0}, {0x1235F, 0x1235, 0xF},
        {0x20000, 0x2000, 0x0}, {0xFFFFF, 0xFFFF, 0xF},
    };
    for (const auto& c : cases) {
        const void* p = arena + c.phys;
        EXPECT_EQ(phys_addr(p), c.phys);
        EXPECT_EQ(FP_SEG(p), c.seg) << std::hex << c.phys;
        EXPECT_EQ(FP_OFF(p), c.off) << std::hex << c.phys;
        EXPECT_EQ(MK_FP(c.seg, c.off), p) << std::hex << c.phys;
    }
}

// Offsets here may exceed 15, so different pairs can name one address. 0xFFFF:0x0010 adds up to
// 0x100000, one past the last byte, and comes back to 0.
TEST_F(ArenaTest, MakeFarPointerAddsSegmentTimesSixteenAndWrapsAtOneMegabyte) {
    struct {
        uint16_t seg, off;
        uint32_t phys;
    } cases[] = {
        {0x1234, 0x0010, 0x12350}, {0x1000, 0xFFFF, 0x1FFFF}, {0xFFFF, 0x000F, 0xFFFFF},
        {0xFFFF, 0x0010, 0x00000}, {0xFFFF, 0xFFFF, 0x0FFEF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phys_addr(MK_FP(c.seg, c.off)), c.phys) << std::hex << c.seg << ":" << c.off;
}

} // namespace
