/*
 * Takes undo steps of a canvas network and gives a network read back from a step its gene clusters
 * again. A step holds the network's text and, with clusters, a shared snapshot of them, the sorted
 * node ids and whether cluster profiles were in the cases. Node ids can differ after reading, so
 * they are matched by rank.
 */
#include "ui/undo_step.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "clusters/cluster_files.h"
#include "clusters/cluster_nodes.h"
#include "common/user_error.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

// The position of an id in this list is its rank; the order also serves the binary search in
// restoreClusters.
std::vector<ElementId> ascendingIds(const BayesNet& net) {
    std::vector<ElementId> ids;
    ids.reserve(net.nodeCount());
    for (const BnNode* node : net.bnNodes()) {
        ids.push_back(node->id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Needs net.geneClusters to be set; takeUndoStep calls it only then.
bool clusterCasesBound(const BayesNet& net) {
    if (!net.caseTable || net.caseTable->empty() || !net.geneClusters->clusterRegistry) {
        return false;
    }
    const auto& registry = *net.geneClusters->clusterRegistry;
    return std::any_of(registry.begin(), registry.end(),
                       [&net](const auto& entry) { return net.caseTable->hasEntry(entry.first); });
}

}  // namespace

UndoStep takeUndoStep(const CanvasNet& net, std::shared_ptr<const GeneClusterData>& reuse) {
    // Written from a copy: writing compacts the ids, which must not renumber the live network.
    // The copy lets go of the shared cases, which it may not renumber and the text never holds.
    CanvasNet copy;
    // An empty step tells the caller that the network could not be copied or written.
    if (!copy.canvasCopy(net)) {
        return {};
    }
    copy.caseTable.reset();
    std::ostringstream out;
    try {
        writeNetwork(out, copy);
    } catch (const UserError&) {
        return {};
    }
    UndoStep step;
    step.text = out.str();
    if (net.geneClusters) {
        // Copied only when the clusters differ from the last snapshot, so steps with equal
        // clusters share one.
        if (!reuse || *reuse != *net.geneClusters) {
            reuse = std::make_shared<const GeneClusterData>(*net.geneClusters);
        }
        step.clusters = reuse;
        // Taken from the live network, whose ids the registry uses.
        step.nodeIds = ascendingIds(net);
        step.clusterCasesBound = clusterCasesBound(net);
    }
    return step;
}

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
    auto clusters = std::make_unique<GeneClusterData>(*step.clusters);
    if (clusters->clusterRegistry) {
        const std::vector<ElementId> readIds = ascendingIds(net);
        std::map<ElementId, std::uint32_t> registry;
        for (const auto& [id, cluster] : *clusters->clusterRegistry) {
            // With step ids 3, 7, 12 and read ids 1, 2, 3, the id 7 has rank 1 and becomes 2. An
            // id without a counterpart is dropped.
            const auto at = std::lower_bound(step.nodeIds.begin(), step.nodeIds.end(), id);
            const auto rank = static_cast<std::size_t>(at - step.nodeIds.begin());
            if (at != step.nodeIds.end() && *at == id && rank < readIds.size()) {
                registry[readIds[rank]] = cluster;
            }
        }
        clusters->clusterRegistry = std::move(registry);
    }
    net.geneClusters = std::move(clusters);
    if (step.clusterCasesBound) {
        bindClusterCases(net);
    }
}

}  // namespace quillmap
