// The dB scale's rows: levels at full scale over the plot's height, against 20 log10 itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "display/db_scale.h"
#include "state/views.h"

namespace {

constexpr int top = 10, zero = 370;

class DbScale : public ::testing::Test {
  protected:
    void TearDown() override { fftscope::reset_views(); }
};

TEST_F(DbScale, LevelsStandAtTheirRowsAndTheRestOnTheEdges) {
    const struct {
        double amplitude;
        int row;
    } cases[] = {
        {1.0, top},
        {std::pow(10.0, -20.1 / 20), top + 80}, // 4 rows a dB: 80.4 rows down
        {std::pow(10.0, -60.1 / 20), top + 240},
        {std::pow(10.0, -89.9 / 20), zero - 1},
        {std::pow(10.0, -90.1 / 20), zero}, // past the range
        {1e-9, zero},                       // below the range
        {2.0, top},                         // above full scale
        {std::numeric_limits<double>::infinity(), top},
        {0.0, zero},
        {1e-320, zero}, // subnormal
        {-1.0, zero},
        {std::numeric_limits<double>::quiet_NaN(), zero},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fftscope::db_y(c.amplitude, top, zero), c.row) << "amplitude " << c.amplitude;
}

// Over every range, wherever 20 log10 does not lie within a thousandth of a row of a row's
// edge, the row is the one it gives.
TEST_F(DbScale, RowsAreThoseOfTheLogarithm) {
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> level(-130.0, 1.0);
    for (uint16_t range : fftscope::db_ranges) {
        fftscope::dbrange = range;
        const double rows_per_db = static_cast<double>(zero - top) / range;
        for (int i = 0; i < 100000; ++i) {
            const double a = std::pow(10.0, level(gen) / 20);
            const double exact = top - 20 * std::log10(a) * rows_per_db;
            if (std::abs(exact - std::round(exact)) < 1e-3) continue;
            const int want = exact <= top ? top : exact >= zero ? zero : static_cast<int>(exact);
            ASSERT_EQ(fftscope::db_y(a, top, zero), want) << "amplitude " << a << ", " << range;
        }
    }
}

} // namespace
