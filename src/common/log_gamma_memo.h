#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "common/log_gamma.h"

namespace quillmap {

// logGamma of fractional arguments, remembered by the argument's bits. Scoring expected
// counts meets the same fractions again and again: a case whose posterior lands alone in its
// cell gives that cell the same value for every candidate parent of the child. Direct-mapped,
// so a lookup is one probe; a clash replaces the older entry. The values are logGamma's own,
// so every score keeps its bits.
class LogGammaMemo {
  public:
    LogGammaMemo() { keys_.fill(kEmpty); }

    double operator()(double x) {
        const auto bits = std::bit_cast<std::uint64_t>(x);
        if (bits == kEmpty) {
            return logGamma(x);
        }
        const std::size_t slot = static_cast<std::size_t>((bits * kSpread) >> (64 - kSlotBits));
        if (keys_[slot] != bits) {
            keys_[slot] = bits;
            values_[slot] = logGamma(x);
        }
        return values_[slot];
    }

  private:
    static constexpr unsigned kSlotBits = 12;
    static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ull;  // Fibonacci hashing
    // A quiet NaN with a payload no arithmetic here produces marks an empty slot.
    static constexpr std::uint64_t kEmpty = 0x7FF8DEADBEEF0001ull;
    std::array<std::uint64_t, std::size_t{1} << kSlotBits> keys_{};
    std::array<double, std::size_t{1} << kSlotBits> values_{};
};

}  // namespace quillmap
