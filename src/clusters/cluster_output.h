#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "clusters/hierarchical_clustering.h"
#include "data/data_set.h"

namespace quillmap {

// Writing a clustering of a data file's rows in Cluster 3.0's file layout, so that the gene
// cluster reader, Java TreeView and other tools take it unchanged.

// The data file's values as numbers; an empty cell is missing and a trailing '*' (an
// intervention) is dropped. Throws UserError naming the gene and the experiment for a value
// that is not a finite number.
ExpressionMatrix expressionMatrixOf(const DataSet& data);

// A double in its shortest round-trip form, as Python prints it ("0.0", "5.701", "1e-05").
std::string shortestNumber(double value);

// ".cdt": GID, the data file's first header, NAME, GWEIGHT and the experiments; the EWEIGHT row;
// then the rows in the given order as "GENE" + n + "X", the label twice, the weight 1.000000 and
// the values (empty where missing).
void writeCdt(std::ostream& out, const DataSet& data, const ExpressionMatrix& matrix,
              const std::vector<std::uint32_t>& order);
// ".gtr": per join "NODE" + k + "X", the two children and the similarity 1 - d, d the largest
// join distance at or below the join (so no join is more similar than one below it).
void writeGtr(std::ostream& out, const std::vector<ClusterJoin>& joins);

// "cluster-genes": clusters the rows of the data file and writes base + ".cdt" and base +
// ".gtr", each through a temporary file. False (the user told) when the data file cannot be
// read or an output file cannot be written; a bad value throws UserError.
bool clusterDataFile(const std::filesystem::path& dataPath, const std::string& base,
                     Distance distance, Linkage linkage, Prompter& prompter);

}  // namespace quillmap
