#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "tables/potential.h"
#include "tables/saturated_cells.h"

namespace quillmap {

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
