// The windows a block is weighed by before the transform.
#pragma once
#include <cstdint>

namespace fftscope {

// The weights of window kind (state/views.h) for a block of n samples (up to 8192), scaled
// so that they add up to n: a tone's peak then stands as high under every window. nullptr
// for the rectangular window, whose weights are all 1. Worked out when the kind or the
// length changes, not per block.
const double* window_weights(uint8_t kind, uint32_t n);

} // namespace fftscope
