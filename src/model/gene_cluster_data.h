#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/graph_element.h"

namespace quillmap {

// Gene clusters cut from a Cluster 3.0 gene tree, owned by the network that uses them as
// nodes. A network either has none (no object) or a complete set.
struct GeneClusterData {
    std::vector<std::vector<std::uint32_t>> clusters;   // gene numbers, tree-walk order
    std::map<std::uint32_t, std::string> clusterNames;  // "CLUSTER" + index at first
    std::map<std::uint32_t, std::string> experimentNames;
    std::vector<std::vector<double>> profiles;      // mean per cluster and experiment
    std::vector<std::vector<bool>> profilePresent;  // some gene had a value
    std::map<std::uint32_t, std::string> geneNames;
    std::string clusterFileBase;  // path of the cluster files
    // Node id -> cluster index; made when the cluster nodes are created.
    std::optional<std::map<ElementId, std::uint32_t>> clusterRegistry;

    bool operator==(const GeneClusterData&) const = default;
};

}  // namespace quillmap
