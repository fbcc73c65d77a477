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

// The texts of a clustered table as its ".cdt" file shows them.
struct CdtLabels {
    std::string idHeader;              // header of the rows' own identifier column
    std::vector<std::string> ids;      // per row, its identifier
    std::vector<std::string> names;    // per row, its NAME cell
    std::vector<std::string> columns;  // the experiment headers
};

// A data file's labels: its first header, each row's label as identifier and name.
CdtLabels cdtLabelsOf(const DataSet& data);

// ".cdt": GID, the identifier header, NAME, GWEIGHT and the experiments; the EWEIGHT row; then
// the rows in the given order as "GENE" + n + "X", identifier, name, the weight 1.000000 and
// the values (empty where missing).
void writeCdt(std::ostream& out, const CdtLabels& labels, const ExpressionMatrix& matrix,
              const std::vector<std::uint32_t>& order);
// ".gtr": per join "NODE" + k + "X", the two children and the similarity 1 - d, d the largest
// join distance at or below the join (so no join is more similar than one below it).
void writeGtr(std::ostream& out, const std::vector<ClusterJoin>& joins);

// Where a clustering of the table at tablePath goes: beside it, named after it and the method
// ("genes.txt", Pearson, average: "genes_pearson_average"), so that the ".cdt" file of an
// external clustering of the same table, which takes the table's own name, is never replaced.
std::string clusteringBase(const std::filesystem::path& tablePath, Distance distance,
                           Linkage linkage);

// Clusters the rows of a table and writes base + ".cdt" and base + ".gtr", each through a
// temporary file. False when stopped (nothing written then); throws UserError("can not write "
// + path) when a file cannot be written.
bool writeRowClustering(const std::string& base, const CdtLabels& labels,
                        const ExpressionMatrix& matrix, Distance distance, Linkage linkage,
                        const ProgressSink& progress = {},
                        const Cancellation& cancel = neverCancelled());

// The rows of data loaded already, clustered as "cluster-genes" clusters its file's rows.
// False when stopped; a bad value or a file that cannot be written throws UserError.
bool clusterDataSet(const DataSet& data, const std::string& base, Distance distance,
                    Linkage linkage, const ProgressSink& progress = {},
                    const Cancellation& cancel = neverCancelled());

// "cluster-genes": clusters the rows of the data file and writes base + ".cdt" and base +
// ".gtr", each through a temporary file. False (the user told) when the data file cannot be
// read or an output file cannot be written; a bad value throws UserError.
bool clusterDataFile(const std::filesystem::path& dataPath, const std::string& base,
                     Distance distance, Linkage linkage, Prompter& prompter);

}  // namespace quillmap
