#pragma once

#include <ostream>

#include "model/gene_cluster_data.h"

namespace quillmap {

// The two cluster files beside the ".cdt" file they came from: clusterFileBase + "_cluster.cdt"
// (one row per cluster in the layout of a Cluster 3.0 data file, the profile values) and
// clusterFileBase + ".gci" (the genes and names of every cluster, and the gene names).

void writeClusterTable(std::ostream& out, const GeneClusterData& data);        // _cluster.cdt
void writeClusterInformation(std::ostream& out, const GeneClusterData& data);  // .gci

// Writes both files, each through a temporary file renamed over it once both are written, so
// that a failure leaves the previous files as they were. False when either cannot be written.
bool writeClusterFiles(const GeneClusterData& data);

}  // namespace quillmap
