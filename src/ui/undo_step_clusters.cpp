/*
 * Rewrites the cluster files when two undo steps differ in cluster names, and gives a freshly read
 * network its step's clusters under the new node ids.
 */
#include "ui/undo_step_clusters.h"

#include <algorithm>
#include <map>

#include "clusters/cluster_files.h"
#include "clusters/cluster_nodes.h"

namespace quillmap {

bool writeRenamedClusters(const UndoStep& from, const UndoStep& to) {
    if (!from.clusters || !to.clusters ||
        from.clusters->clusterFileBase != to.clusters->clusterFileBase ||
        from.clusters->clusterNames == to.clusters->clusterNames) {
        return true;
    }
    return writeClusterFiles(*to.clusters);
}

void restoreClusters(CanvasNet& net, const UndoStep& step) {
    if (!step.clusters) {
        return;
    }
    // A copy, since the step's snapshot is const and has to keep its own ids for the next restore.
    auto clusters = std::make_unique<GeneClusterData>(*step.clusters);
    if (clusters->clusterRegistry) {
        const std::vector<ElementId> readIds = ascendingIds(net);
        std::map<ElementId, std::uint32_t> registry;
        for (const auto& [id, cluster] : *clusters->clusterRegistry) {
            // Step ids 4, 9 and read ids 1, 2 pair up by rank, so 9 becomes 2.
            const auto at = std::lower_bound(step.nodeIds.begin(), step.nodeIds.end(), id);
            const auto rank = static_cast<std::size_t>(at - step.nodeIds.begin());
            if (at != step.nodeIds.end() && *at == id && rank < readIds.size()) {
                registry[readIds[rank]] = cluster;
            }
        }
        clusters->clusterRegistry = std::move(registry);
    }
    // The clusters must be in the network before their cases are bound.
    net.geneClusters = std::move(clusters);
    if (step.clusterCasesBound) {
        bindClusterCases(net);
    }
}

}  // namespace quillmap
