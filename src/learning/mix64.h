#pragma once

#include <cstdint>

namespace quillmap {

// One step of the splitmix64 generator: a bijection of 64-bit values whose outputs for
// neighbouring inputs are unrelated, so it serves both to derive seeds and to hash.
constexpr std::uint64_t mix64(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

}  // namespace quillmap
