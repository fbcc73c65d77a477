#pragma once

#include <cstdint>
#include <string_view>

namespace quillmap {

// Identifiers of Cluster 3.0's tree files: letters, a decimal number and one final letter, as
// in GENE12X (gene 12) or NODE3X (tree node 3, the third line of the tree file).
struct TreeIdentifier {
    enum class Kind { NotIdentifier, OutOfRange, Gene, Node };
    Kind kind = Kind::NotIdentifier;
    std::uint32_t number = 0;
};

// Numbers above this are refused as out of range; no real tree comes near it.
inline constexpr std::uint32_t kMaxTreeNumber = 0x7FFFFFFF;

// Reads an identifier; one beginning with "NODE" names a tree node, any other a gene.
TreeIdentifier parseTreeIdentifier(std::string_view text);

}  // namespace quillmap
