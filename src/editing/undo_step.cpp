#include "editing/undo_step.h"

#include <algorithm>
#include <sstream>

#include "common/user_error.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

bool clusterCasesBound(const BayesNet& net) {
    if (!net.caseTable || net.caseTable->empty() || !net.geneClusters->clusterRegistry) {
        return false;
    }
    const auto& registry = *net.geneClusters->clusterRegistry;
    return std::any_of(registry.begin(), registry.end(),
                       [&net](const auto& entry) { return net.caseTable->hasEntry(entry.first); });
}

}  // namespace

std::vector<ElementId> ascendingIds(const BayesNet& net) {
    std::vector<ElementId> ids;
    ids.reserve(net.nodeCount());
    for (const BnNode* node : net.bnNodes()) {
        ids.push_back(node->id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

UndoStep takeUndoStep(const CanvasNet& net, std::shared_ptr<const GeneClusterData>& reuse) {
    // Written from a copy: writing compacts the ids, which must not renumber the live network.
    // The copy lets go of the shared cases, which it may not renumber and the text never holds.
    CanvasNet copy;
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
        if (!reuse || *reuse != *net.geneClusters) {
            reuse = std::make_shared<const GeneClusterData>(*net.geneClusters);
        }
        step.clusters = reuse;
        step.nodeIds = ascendingIds(net);
        step.clusterCasesBound = clusterCasesBound(net);
    }
    return step;
}

}  // namespace quillmap
