#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "tables/potential.h"

namespace quillmap {

// Cell counts above this are reported as "more than" it; the product saturates here.
inline constexpr std::uint64_t kSaturatedCells = std::uint64_t{1} << 62;

// The product of the state counts, saturated at kSaturatedCells.
inline std::uint64_t saturatedCellsOf(std::span<const Variable> variables) {
    std::uint64_t cells = 1;
    for (const Variable& v : variables) {
        if (cells > kSaturatedCells / std::max<std::uint32_t>(v.stateCount, 1)) {
            return kSaturatedCells;
        }
        cells *= v.stateCount;
    }
    return cells;
}

// Scales the table to sum to 1 and returns the logarithm of the old sum; a table that sums to
// zero (evidence impossible under the parameters) stays zero with scale -infinity.
inline double normaliseWithScale(Potential& table) {
    const double total = table.sum();
    if (!(total > 0.0) || !std::isfinite(total)) {
        return total > 0.0 ? total : -INFINITY;
    }
    for (double& v : table.values()) {
        v /= total;
    }
    return std::log(total);
}

}  // namespace quillmap
