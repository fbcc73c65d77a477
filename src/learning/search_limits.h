#pragma once

#include <cstdint>
#include <optional>

namespace quillmap {

// The smallest default family cell cap, for data of a few cases.
inline constexpr std::uint64_t kMinDefaultFamilyCells = 4096;

// The family cell cap when none is chosen: twice the number of cases, at least
// kMinDefaultFamilyCells, and never more than a network file may hold. A family with more
// cells than that leaves most of its parent configurations without a case, so the score has
// little to gain from it, and the tables of a network stay within a few cells per case and
// node: a small multiple of the data's own memory.
std::uint64_t defaultMaxFamilyCells(std::uint64_t cases);

// What a search may build: how many parents a node takes and how many cells a family's table
// may hold. A family beyond either is never proposed, applied or drawn at random.
struct SearchLimits {
    // Unlimited when unset.
    std::optional<std::uint32_t> maxParents;
    // defaultMaxFamilyCells(cases) when unset.
    std::optional<std::uint64_t> maxFamilyCells;

    // The cell cap for data of `cases` cases.
    std::uint64_t familyCellCap(std::uint64_t cases) const {
        return maxFamilyCells ? *maxFamilyCells : defaultMaxFamilyCells(cases);
    }
    // A node already has as many parents as it may.
    bool parentsFull(std::size_t parents) const { return maxParents && parents >= *maxParents; }
};

}  // namespace quillmap
