/*
 * Puts into words why a clique's table is refused. The cell count is taken in 64 bits when it
 * fits; otherwise the state counts are multiplied again in long arithmetic, only to count the
 * digits, and the text gives a power of ten as a lower bound.
 */
#include "inference/oversized_clique.h"

#include <bit>
#include <limits>

#include "tables/variable.h"

namespace quillmap {

namespace {

// Decimal digits of the product of the counts, exactly (base 10^9 limbs, lowest first).
std::size_t productDigits(const std::vector<std::uint32_t>& counts) {
    constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint64_t> limbs{1};
    for (std::uint32_t factor : counts) {
        std::uint64_t carry = 0;
        for (std::uint64_t& limb : limbs) {
            // A limb below 10^9 times a 32-bit factor, plus the carry, stays under 2^64.
            const std::uint64_t value = limb * factor + carry;
            limb = value % kBase;
            carry = value / kBase;
        }
        while (carry > 0) {
            limbs.push_back(carry % kBase);
            carry /= kBase;
        }
    }
    // Limbs below the top one stand for nine digits each, leading zeros included: 2^32 is held as
    // 294967296 and 4, so 9 + 1 = 10 digits.
    std::size_t digits = (limbs.size() - 1) * 9;
    for (std::uint64_t top = limbs.back(); top > 0; top /= 10) {
        ++digits;
    }
    return digits;
}

}  // namespace

std::optional<std::uint64_t> OversizedClique::cells() const {
    std::uint64_t cells = 1;
    for (std::uint32_t count : stateCounts) {
        // Dividing first finds the overflow before it happens; a count of 0 must skip the
        // division.
        if (count != 0 && cells > std::numeric_limits<std::uint64_t>::max() / count) {
            return std::nullopt;
        }
        cells *= count;
    }
    return cells;
}

std::string OversizedClique::message() const {
    static_assert(std::has_single_bit(kMaxAllocatedCells));
    constexpr std::uint64_t kCellsPerMebibyte = (std::uint64_t{1} << 20) / sizeof(double);
    std::string size;
    if (const std::optional<std::uint64_t> exact = cells()) {
        const std::uint64_t whole = *exact / kCellsPerMebibyte;
        size = std::to_string(*exact) + " cells (" +
               (*exact % kCellsPerMebibyte == 0 ? "" : "more than ") + std::to_string(whole) +
               " MiB)";
    } else {
        // At least 10^p cells of 8 bytes are more than 7.6 * 10^(p - 6) MiB.
        const std::size_t power = productDigits(stateCounts) - 1;
        // Nonzero counts get here only with a product of 2^64 or more, at least 20 digits, so
        // power - 6 cannot wrap.
        size = "at least 10^" + std::to_string(power) + " cells (more than 10^" +
               std::to_string(power - 6) + " MiB)";
    }
    return "exact inference needs a table of " + size + " over " +
           std::to_string(nodes.size()) + " nodes, more than the limit of 2^" +
           std::to_string(std::countr_zero(kMaxAllocatedCells)) + " cells";
}

}  // namespace quillmap
