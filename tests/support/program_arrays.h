// The program's spectrum arrays and sample buffer pointed at arrays of the test's own while
// it lives, and put back, with the block length, after.
#pragma once
#include <cstdint>
#include <vector>

#include "audio/sb_lib.h"
#include "state/state.h"

class program_arrays {
  public:
    explicit program_arrays(double fill = 0.0, size_t sample_count = 8192)
        : re(fftscope::spectrum_elements, fill), im(fftscope::spectrum_elements, fill),
          samples(sample_count, 128) {
        fftscope::real = re.data();
        fftscope::imag = im.data();
        fftscope::aligned = samples.data();
    }
    ~program_arrays() {
        fftscope::real = real_;
        fftscope::imag = imag_;
        fftscope::aligned = aligned_;
        fftscope::dLen = dLen_;
    }
    program_arrays(const program_arrays&) = delete;
    program_arrays& operator=(const program_arrays&) = delete;

    std::vector<double> re, im;
    std::vector<uint8_t> samples;

  private:
    double* const real_ = fftscope::real;
    double* const imag_ = fftscope::imag;
    uint8_t* const aligned_ = fftscope::aligned;
    const uint32_t dLen_ = fftscope::dLen;
};
