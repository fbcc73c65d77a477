#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "averaging/averaged_document.h"
#include "clusters/cluster_output.h"

namespace quillmap {

// The Cluster 3.0 input table of the stored structures: one row per stored network, lowest
// score first (row k is network "~best" + k), one 0/1 column per ordered pair of the reference
// network's nodes (ascending ids, the first as the outer index), 1 where the network has the
// edge.
void writeStructureTable(std::ostream& out, const BayesNet& reference,
                         const std::vector<const StoredNetwork*>& ascending);

// "Generate datafile for Cluster&3.0": asks whether to save the stored networks first (Yes
// calls saveTopNetworks, whose outcome does not matter), asks for the file to write, and writes
// the table through a temporary file. False when cancelled or when the file cannot be written
// ("Fail to Save: can not open file" + path + " to save"; "Can't open file to write\n" for a
// failure while writing).
// The path written goes to written when given.
bool generateStructureTable(AveragedDocument& document,
                            const std::function<void()>& saveTopNetworks,
                            std::filesystem::path* written = nullptr);

// The same without questions: writes the table to path.
bool writeStructureTableFile(AveragedDocument& document, const std::filesystem::path& path);

// The table as numbers and labels: row k - 1 is network k, identified "~best" + k and named
// "~best" + k + " " + score as in the table, so that the clusters cut from its tree name the
// networks the way "&Load clusters" reads them. Throws UserError when the table would hold
// more than 2^26 cells (what the gene-cluster reader takes back).
void structureTableMatrix(const BayesNet& reference,
                          const std::vector<const StoredNetwork*>& ascending,
                          CdtLabels& labels, ExpressionMatrix& matrix);

// Clusters the rows of the store's table directly, as Cluster 3.0 would, writing base + ".cdt"
// and base + ".gtr". False when stopped; UserError for a table too large or a file that cannot
// be written.
bool clusterStructureTable(const AveragedDocument& document, const std::string& base,
                           Distance distance, Linkage linkage, const ProgressSink& progress = {},
                           const Cancellation& cancel = neverCancelled());

}  // namespace quillmap
