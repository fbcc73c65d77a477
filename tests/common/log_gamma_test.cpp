/*
 * Checks logGamma against known values, and its fixed result of 1.0 for zero, negative and NaN
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/log_gamma.h"

namespace quillmap {
namespace {

TEST(LogGamma, KnownValues) {
    EXPECT_NEAR(logGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(logGamma(2.0), 0.0, 1e-10);
    EXPECT_NEAR(logGamma(0.5), 0.5723649429, 1e-9);
    // Gamma(n) is (n - 1)!, so Gamma(6) is 5! = 120.
    EXPECT_NEAR(logGamma(6.0), std::log(120.0), 1e-9);
    EXPECT_NEAR(logGamma(101.0), std::lgamma(101.0), 1e-8);
}

TEST(LogGamma, NonPositiveAndNaNGiveOne) {
    EXPECT_EQ(logGamma(0.0), 1.0);
    EXPECT_EQ(logGamma(-3.0), 1.0);
    EXPECT_EQ(logGamma(std::nan("")), 1.0);
}

}  // namespace
}  // namespace quillmap
