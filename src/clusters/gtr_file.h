#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap {

// One join of a gene tree: its two children as codes (n >= 0 gene number n, -k tree node k,
// the k-th join, from 1) and the correlation at which they were joined.
struct TreeJoin {
    std::int64_t left = 0;
    std::int64_t right = 0;
    double correlation = 0.0;
};

// Reads the first geneCount - 1 non-empty lines of a ".gtr" file: "NODE" + k + "X" on line k,
// two children and the correlation. Throws UserError naming what and the line for fewer lines,
// a line not naming its own node, a child that is no identifier, a gene number not below
// geneCount, a node not defined before the line, a gene or node used twice, a correlation that
// is not a finite number, and binary bytes. Lines after the last join are not read.
std::vector<TreeJoin> readGtrText(std::string_view text, std::uint32_t geneCount,
                                  const std::string& what);

}  // namespace quillmap
