#pragma once

#include <cstdint>

namespace quillmap {

// Every thread has its own generator. A new thread starts from the same fixed state;
// workers seed theirs (with a seed drawn from the system, or derived from a run's seed so
// that it can be reproduced).
void seedThreadRandom(std::uint64_t seed);

// A seed from the system's random source: runs and jobs given no seed draw one, so that two
// started in the same second never share their random numbers.
std::uint64_t drawRunSeed();

// Next raw value of the calling thread's generator, in [0, 2147483647].
std::uint32_t nextThreadRandom();

// a + r mod (b - a + 1) with r the next raw value: the small bias towards low values is
// part of the behaviour. Requires a <= b.
std::int64_t randomInt(std::int64_t a, std::int64_t b);

}  // namespace quillmap
