#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap {

// One gene row of a Cluster 3.0 data file: its number (from its identifier, GENE12X is 12),
// its NAME cell and its values, 0.0 and not present where the cell is empty.
struct GeneRow {
    std::uint32_t number = 0;
    std::string name;
    std::vector<double> values;
    std::vector<bool> present;
};

// The expression table of a ".cdt" file: the experiment columns (those after "GWEIGHT") and
// the gene rows in file order. Rows whose identifier is not of the gene form (the EWEIGHT and
// AID rows that Cluster 3.0 writes below the header) are not genes and are skipped.
struct GeneTable {
    std::vector<std::string> experimentNames;
    std::vector<GeneRow> rows;
    // Row index of each gene number; the numbers are exactly 0 .. rows.size() - 1.
    std::vector<std::uint32_t> rowOfGene;
};

// Reads the text of a ".cdt" file. Throws UserError naming what and the line for a missing
// "GWEIGHT" column, a ragged row, a value that is not a finite number, a gene number used
// twice or not below the number of gene rows, binary bytes, and more than 2^26 values. No
// gene row is not an error.
GeneTable readCdtText(std::string_view text, const std::string& what);

}  // namespace quillmap
