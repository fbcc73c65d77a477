/*
 * Scans a text once from left to right as letters, digits and one closing letter, then converts
 * the digits. Any other shape leaves the result at NotIdentifier.
 */
#include "clusters/tree_identifier.h"

namespace quillmap {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TreeIdentifier parseTreeIdentifier(std::string_view text) {
    TreeIdentifier result;
    std::size_t i = 0;
    while (i < text.size() && isLetter(text[i])) {
        ++i;
    }
    const std::size_t digitsBegin = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    const std::size_t digitsEnd = i;
    // Exactly one character may follow the digits: GENE12X has digitsEnd 6 and size 7, while
    // GENE12 and GENE12XY are refused. An empty text stops at the first test, before back() is
    // reached.
    if (digitsBegin == 0 || digitsEnd == digitsBegin || text.size() != digitsEnd + 1 ||
        !isLetter(text.back())) {
        return result;
    }
    std::uint64_t number = 0;
    for (std::size_t d = digitsBegin; d < digitsEnd; ++d) {
        number = number * 10 + static_cast<std::uint64_t>(text[d] - '0');
        // Testing after every digit keeps the 64-bit number from overflowing, however long the
        // digit run is.
        if (number > kMaxTreeNumber) {
            result.kind = TreeIdentifier::Kind::OutOfRange;
            return result;
        }
    }
    result.number = static_cast<std::uint32_t>(number);
    // The whole letter prefix must equal NODE, so NODES3X and node3X count as genes.
    result.kind = text.substr(0, digitsBegin) == "NODE" ? TreeIdentifier::Kind::Node
                                                         : TreeIdentifier::Kind::Gene;
    return result;
}

}  // namespace quillmap
