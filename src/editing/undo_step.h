#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// One undo or redo step of a network document: the network's text and what the text does not
// carry, its gene clusters.
struct UndoStep {
    std::string text;
    // Shared by the steps while the clusters stay the same; null without clusters.
    std::shared_ptr<const GeneClusterData> clusters;
    // The node ids of the time, ascending. The text numbers the nodes 1..n in this order, so
    // the clusters' node registry follows the nodes to the ids they are read back with.
    std::vector<ElementId> nodeIds;
    // The cluster nodes had their profiles in the cases.
    bool clusterCasesBound = false;

    bool empty() const { return text.empty(); }
    bool operator==(const UndoStep&) const = default;
};

// The step that gives net back. Empty when the network cannot be written. The clusters are
// taken from reuse when they equal the network's, else copied (and reuse becomes the copy).
UndoStep takeUndoStep(const CanvasNet& net, std::shared_ptr<const GeneClusterData>& reuse);

// The node ids of net, ascending: the order in which the network's text numbers them.
std::vector<ElementId> ascendingIds(const BayesNet& net);

}  // namespace quillmap
