/*
 * Checks that randomInt keeps to its inclusive bounds and that a seed fixes the sequence. Drawing
 * advances the thread's generator, so a replay has to seed it again first.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/random.h"

namespace quillmap {
namespace {

TEST(RandomInt, StaysInRangeAndRepeatsForTheSameSeed) {
    seedThreadRandom(42);
    std::vector<std::int64_t> first;
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t value = randomInt(3, 7);
        ASSERT_GE(value, 3);
        ASSERT_LE(value, 7);
        first.push_back(value);
    }
    seedThreadRandom(42);
    for (std::int64_t expected : first) {
        EXPECT_EQ(randomInt(3, 7), expected);
    }
    EXPECT_EQ(randomInt(5, 5), 5);
    const std::int64_t wide = randomInt(1, 2147483647);
    EXPECT_GE(wide, 1);
    EXPECT_LE(wide, 2147483647);
}

TEST(RandomInt, GeneratorsArePerThread) {
    seedThreadRandom(7);
    const std::uint32_t here = nextThreadRandom();
    std::uint32_t there = 0;
    // The worker seeds its own generator. Joining before the comparison makes it sound to read
    // there, which the lambda writes by reference.
    std::thread worker([&] {
        seedThreadRandom(7);
        there = nextThreadRandom();
    });
    worker.join();
    EXPECT_EQ(here, there);
}

}  // namespace
}  // namespace quillmap
