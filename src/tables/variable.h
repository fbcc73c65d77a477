#pragma once

#include <cstdint>

namespace quillmap {

// A table variable is a network node, named by its node id; its values are the indices of the
// node's states.
using VariableId = std::uint32_t;

struct Variable {
    VariableId id = 0;
    std::uint32_t stateCount = 0;
};

// Largest number of cells a table may have: cell indices are 32-bit.
inline constexpr std::uint64_t kMaxCellCount = 4294967295ull;

// Largest table that is actually allocated: 2^26 cells, 512 MiB of values. A node with many
// parents (or a wide clique) would otherwise take the machine's memory with a single table;
// such a table fails to build like one whose allocation fails.
inline constexpr std::uint64_t kMaxAllocatedCells = std::uint64_t{1} << 26;

}  // namespace quillmap
