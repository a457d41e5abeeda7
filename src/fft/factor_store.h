// The rotation factors of each transform length, worked out the first time the length is
// transformed and kept: they depend on the length alone. The store is a fixed pool, so
// nothing is allocated; a length it has no room for has its factors worked out on the fly.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fftscope {

// Starts the tables of one transform of n values jc apart (realtr's under jc = 0).
void factors_begin(int32_t n, int32_t jc, bool forward);
// The transform's next table of bytes: the kept one (fill false), or one to fill now (fill
// true); nullptr where the store has no room.
void* factors_next(size_t bytes, bool& fill);
// Every table of the transform is filled: they are kept from now on.
void factors_end();
// Drops every kept table.
void factors_forget();
// Whether transforms keep and read their tables; tests turn it off to check the factors
// worked out on the fly.
extern bool keep_factors;

template <typename T> T* factors_next(int32_t count, bool& fill) {
    return static_cast<T*>(factors_next(static_cast<size_t>(count) * sizeof(T), fill));
}

} // namespace fftscope
