/*
 * Collects the dimensions and offsets of a walk, then shrinks the plan in finish by merging
 * neighbouring dimensions into longer runs.
 */
#include "tables/cell_walk.h"

namespace quillmap {

void CellWalk::addDimension(std::uint64_t count, std::uint64_t strideA, std::uint64_t strideB) {
    if (count == 0 || count_ == kMaxDimensions) {
        empty_ = true;
        return;
    }
    if (count == 1) {
        return;
    }
    dimensions_[count_++] = {count, strideA, strideB};
}

void CellWalk::addOffset(std::uint64_t offsetA, std::uint64_t offsetB) {
    baseA_ += offsetA;
    baseB_ += offsetB;
}

void CellWalk::finish() {
    if (count_ == 0) {
        return;
    }
    std::size_t fused = 0;
    for (std::size_t d = 1; d < count_; ++d) {
        Dimension& last = dimensions_[fused];
        const Dimension next = dimensions_[d];
        // Strides 1 and 1 with count 2, followed by strides 2 and 2 with count 3, become a single
        // run of 6. Both tables must continue, or one would be read at wrong cells.
        if (next.strideA == last.strideA * last.count &&
            next.strideB == last.strideB * last.count) {
            last.count *= next.count;
        } else {
            dimensions_[++fused] = next;
        }
    }
    count_ = fused + 1;
}

void CellWalk::clear() {
    count_ = 0;
    baseA_ = 0;
    baseB_ = 0;
    empty_ = false;
}

}  // namespace quillmap
