/*
 * Keeps one Mersenne Twister per thread, so draws need no lock and seeding affects the calling
 * thread alone.
 */
#include "common/random.h"

#include <random>

namespace quillmap {

namespace {

std::mt19937& threadGenerator() {
    thread_local std::mt19937 generator;
    return generator;
}

}  // namespace

std::uint64_t drawRunSeed() {
    std::random_device source;
    const std::uint64_t high = source();
    return (high << 32) ^ source();
}

void seedThreadRandom(std::uint64_t seed) {
    // Both halves enter the sequence, so seeds differing only in their high bits still differ.
    std::seed_seq sequence{static_cast<std::uint32_t>(seed),
                           static_cast<std::uint32_t>(seed >> 32)};
    threadGenerator().seed(sequence);
}

std::uint32_t nextThreadRandom() {
    return threadGenerator()() >> 1;
}

std::int64_t randomInt(std::int64_t a, std::int64_t b) {
    const std::int64_t span = b - a + 1;
    // For a = 3 and b = 7 the span is 5, and a raw 12 gives 3 + 2 = 5.
    return a + static_cast<std::int64_t>(nextThreadRandom()) % span;
}

}  // namespace quillmap
