#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/token_reader.h"

namespace quillmap {

// One gene entry of a ".gci" file: the gene number, the word of its name and the real after it
// (for a table of stored networks, "~best" + k and the score of network k).
struct GciGene {
    std::uint32_t number = 0;
    std::string_view word;
    double value = 0.0;
};

// Reads a ".gci" cluster information file written by the gene-cluster commands: the cluster
// lines, the names (read and dropped) and the gene entries one at a time, so that a caller can
// check each entry as it comes. Every read reports a malformed or truncated file by its result
// and never allocates more than the text holds.
class GciReader {
  public:
    explicit GciReader(std::string_view text) : text_(text), tokens_(std::string_view()) {}

    // The cluster count, the cluster lines (each token "0" or of a nonzero atoi value, empty
    // lines before a line skipped), the count again (it must agree), the named entries, and the
    // gene count. False when any of that is malformed.
    bool readHead();
    // Gene numbers of cluster j, in file order; atoi values, so they may be negative.
    const std::vector<std::vector<std::int64_t>>& clusters() const { return clusters_; }
    std::uint32_t geneCount() const { return geneCount_; }

    // The next gene entry; false when it is malformed or missing.
    bool nextGene(GciGene& gene);

  private:
    std::string_view text_;
    TokenReader tokens_;
    std::vector<std::vector<std::int64_t>> clusters_;
    std::uint32_t geneCount_ = 0;
};

// The number at the start of text as the C library's atoi reads it (white space skipped, a
// sign, digits), held at the int range instead of overflowing; 0 without digits.
std::int64_t atoiValue(std::string_view text);

}  // namespace quillmap
