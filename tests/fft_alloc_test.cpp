// No transform allocates, neither the first of a length, which works out its rotation
// factors, nor the later ones, which read them back: the test binary's operator new counts
// while a transform runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "audio/card_io.h"
#include "audio/sb_lib.h"
#include "fft/factor_store.h"
#include "fft/fft_anal.h"
#include "fft/real_transform.h"
#include "state/state.h"

#if defined(__SANITIZE_ADDRESS__)
#define FFT_ALLOC_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FFT_ALLOC_COUNTED 0
#endif
#endif
#ifndef FFT_ALLOC_COUNTED
#define FFT_ALLOC_COUNTED 1
#endif

namespace {
bool counting = false;
int allocations = 0;
} // namespace

// Under the address sanitizer its own operators stay, to keep their checks for every test.
#if FFT_ALLOC_COUNTED
static void* counted_alloc(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif

namespace {

TEST(FftAlloc, TransformsAllocateNothing) {
#if !FFT_ALLOC_COUNTED
    GTEST_SKIP() << "the address sanitizer keeps its own operator new";
#endif
    // The counter itself works (a call, not a new-expression, which clang may leave out).
    counting = true;
    operator delete(operator new(sizeof(int)));
    counting = false;
    ASSERT_EQ(allocations, 1);
    allocations = 0;

    fftscope::factors_forget();
    for (const char* round : {"first", "again"}) {
        for (const int32_t n : {8192, 10080, 210 * 64, 7 * 11 * 7 * 4, 1 << 20}) {
            std::vector<double> a(n, 1.0), b(n, -2.0);
            counting = true;
            fftscope::sing(a.data(), b.data(), n, n, n, -1);
            counting = false;
            EXPECT_EQ(allocations, 0) << "sing at n = " << n << ", " << round;
        }
    }

    std::vector<double> a(fftscope::spectrum_elements), b(fftscope::spectrum_elements);
    std::vector<uint8_t> block(8192, 100);
    double* const saved_real = fftscope::real;
    double* const saved_imag = fftscope::imag;
    uint8_t* const saved_aligned = fftscope::aligned;
    const uint32_t saved_len = fftscope::dLen;
    fftscope::real = a.data();
    fftscope::imag = b.data();
    fftscope::aligned = block.data();
    fftscope::dLen = 8192;
    counting = true;
    fftscope::makeFFT();
    fftscope::makeFFT();
    counting = false;
    fftscope::real = saved_real;
    fftscope::imag = saved_imag;
    fftscope::aligned = saved_aligned;
    fftscope::dLen = saved_len;
    EXPECT_EQ(allocations, 0) << "makeFFT";
}

} // namespace
