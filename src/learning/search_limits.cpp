/*
 * Derives the default family cell cap from the number of cases.
 */
#include "learning/search_limits.h"

#include <algorithm>

#include "model/network_file.h"

namespace quillmap {

std::uint64_t defaultMaxFamilyCells(std::uint64_t cases) {
    // Compared before doubling, so a huge case count cannot overflow.
    const std::uint64_t twice = cases > kMaxNetworkCells ? kMaxNetworkCells : 2 * cases;
    return std::clamp(twice, kMinDefaultFamilyCells, kMaxNetworkCells);
}

}  // namespace quillmap
