#pragma once

#include <cstdint>
#include <span>

#include "tables/variable.h"

namespace quillmap {

// Cell counts of tables that may never be built (a family asked about, a clique planned) are
// products of state counts that can pass any integer. They saturate at a cap instead of
// wrapping. Counts reported to the user stop at kSaturatedCells ("more than 2^62 cells");
// counts only compared against a limit may run to the largest value.
inline constexpr std::uint64_t kSaturatedCells = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kUnboundedCells = UINT64_MAX;

// Whether a times b passes cap.
constexpr bool productPasses(std::uint64_t a, std::uint64_t b, std::uint64_t cap) {
    return b != 0 && a > cap / b;
}

// a times b, or cap when the product passes cap.
constexpr std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b,
                                         std::uint64_t cap = kSaturatedCells) {
    return productPasses(a, b, cap) ? cap : a * b;
}

// The product of the variables' state counts, saturated at kSaturatedCells: once saturated it
// stays there, whatever follows.
inline std::uint64_t saturatedCellsOf(std::span<const Variable> variables) {
    std::uint64_t cells = 1;
    for (const Variable& v : variables) {
        if (productPasses(cells, v.stateCount, kSaturatedCells)) {
            return kSaturatedCells;
        }
        cells *= v.stateCount;
    }
    return cells;
}

}  // namespace quillmap
