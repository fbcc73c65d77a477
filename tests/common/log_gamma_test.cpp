#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/log_gamma.h"
#include "common/log_gamma_memo.h"

namespace quillmap {
namespace {

TEST(LogGamma, KnownValues) {
    EXPECT_NEAR(logGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(logGamma(2.0), 0.0, 1e-10);
    EXPECT_NEAR(logGamma(0.5), 0.5723649429, 1e-9);
    EXPECT_NEAR(logGamma(6.0), std::log(120.0), 1e-9);
    EXPECT_NEAR(logGamma(101.0), std::lgamma(101.0), 1e-8);
}

TEST(LogGamma, NonPositiveAndNaNGiveOne) {
    EXPECT_EQ(logGamma(0.0), 1.0);
    EXPECT_EQ(logGamma(-3.0), 1.0);
    EXPECT_EQ(logGamma(std::nan("")), 1.0);
}

// The memo must hand back logGamma's very bits, however its slots clash: far more arguments
// than slots, each asked twice in a shuffled order, and the arguments the scores never meet.
TEST(LogGammaMemo, GivesLogGammasBitsUnderClashes) {
    LogGammaMemo memo;
    std::mt19937_64 draw(5);
    std::uniform_real_distribution<double> fraction(0.0, 300.0);
    std::vector<double> arguments;
    for (int i = 0; i < 20000; ++i) {
        arguments.push_back(fraction(draw));
    }
    arguments.insert(arguments.end(), arguments.begin(), arguments.end());
    std::shuffle(arguments.begin(), arguments.end(), draw);
    arguments.insert(arguments.end(), {0.0, -1.5, std::nan(""),
                                       std::bit_cast<double>(std::uint64_t{0x7FF8DEADBEEF0001})});
    for (double x : arguments) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(memo(x)), std::bit_cast<std::uint64_t>(logGamma(x)))
            << x;
    }
}

}  // namespace
}  // namespace quillmap
