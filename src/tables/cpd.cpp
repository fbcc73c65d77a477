/*
 * Rescales probability blocks in place, and fills a table with random cells that it then passes
 * through the same scaling.
 */
#include "tables/cpd.h"

#include <algorithm>

#include "common/random.h"

namespace quillmap {

void Cpd::normalise() {
    std::span<double> cells = values();
    // Without free variables the whole table is one block.
    const std::uint64_t block = freeCount() > 0 ? cardinality(0) : cells.size();
    if (block == 0) {
        return;
    }
    for (std::uint64_t start = 0; start + block <= cells.size(); start += block) {
        const std::span<double> states = cells.subspan(start, block);
        double total = 0.0;
        for (double v : states) {
            total += v;
        }
        // NaN differs from itself, so the second test sends a NaN total to the zero fill.
        if (total != 0.0 && total == total) {
            for (double& v : states) {
                v /= total;
            }
        } else {
            std::fill(states.begin(), states.end(), 0.0);
        }
    }
}

void Cpd::randomise() {
    for (double& v : values()) {
        v = static_cast<double>(randomInt(1, 2147483647)) * 4.656612875245797e-10;
    }
    normalise();
}

}  // namespace quillmap
