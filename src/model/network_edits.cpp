/*
 * Wraps the graph's node and edge changes so that CPD tables, the case table and the score state
 * follow them. An edit first checks its arguments, then changes the graph, then rebuilds the
 * tables of nodes whose parents changed, and calls countComplete when the network has a case
 * table. The graph destroys what it deletes, so ids, ends and children needed later are read
 * beforehand. Only addNetworkEdge takes its change back when a later step fails; elsewhere false
 * can follow a change already made.
 */
#include "model/network_edits.h"

#include <vector>

#include "common/user_error.h"
#include "model/case_binding.h"
#include "model/partial_order.h"

namespace quillmap {

namespace {

// Compares the pointer as well as the id, since a node of another network can carry the same id.
// The node must still be alive, because its id is read.
bool holds(const BayesNet& net, const GraphNode* node) {
    return node != nullptr && net.findNode(node->id()) == node;
}

// Some node would take a smaller free id.
bool compactionMovesIds(const BayesNet& net) {
    const ElementId smallestFree = net.smallestFreeNodeId();
    if (smallestFree == 0) {
        return false;
    }
    for (const BnNode* node : net.bnNodes()) {
        // With nodes 1, 2, 4 and id 3 free, node 4 would move; with nodes 1, 2, 3 and id 4 free,
        // none would.
        if (node->id() > smallestFree) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool addNetworkNode(BayesNet& net, std::unique_ptr<BnNode> node) {
    if (!net.isOwner || !node) {
        return false;
    }
    BnNode* added = node.get();
    if (!net.addNode(std::move(node))) {
        return false;
    }
    if (net.caseTable && !bindNodeData(net, *added)) {
        return false;
    }
    if (!added->rebuildTables()) {
        return false;
    }
    if (net.caseTable) {
        countComplete(net, *added);
    }
    net.invalidateScore();
    try {
        compactIds(net);
    } catch (const UserError&) {
        // The node is in. A renumbering that failed is tried again, and reported, on saving.
    }
    return true;
}

bool deleteNetworkNode(BayesNet& net, BnNode* node) {
    if (!net.isOwner || !holds(net, node)) {
        return false;
    }
    if (net.isClusterNode(*node)) {
        net.geneClusters->clusterRegistry->erase(node->id());
    }
    // Deleting the node also deletes its out-edges, after which the children could no longer be
    // found through it.
    const std::vector<BnNode*> children = node->childNodes();
    const ElementId id = node->id();
    if (!net.deleteNode(node)) {
        return false;
    }
    if (net.caseTable) {
        net.caseTable->removeNode(id);
    }
    net.invalidateAllScores();
    for (BnNode* child : children) {
        child->rebuildTables();
        if (net.caseTable) {
            countComplete(net, *child);
        }
    }
    return true;
}

bool addNetworkEdge(BayesNet& net, std::unique_ptr<CanvasEdge> edge) {
    if (!edge) {
        return false;
    }
    auto* from = static_cast<BnNode*>(edge->from());
    auto* to = static_cast<BnNode*>(edge->to());
    if (!holds(net, from) || !holds(net, to) || forbids(net, *from, *to, EdgeChange::AddEdge)) {
        return false;
    }
    CanvasEdge* added = edge.get();
    if (!net.addEdge(std::move(edge))) {
        return false;
    }
    // The graph accepts cycles, so the test runs with the edge already in place: adding B to A
    // beside A to B is found here and undone.
    if (added->hasCycle()) {
        net.deleteEdge(added);
        return false;
    }
    net.invalidateAllScores();
    // On failure the edge goes first, so that the second rebuild gives the child tables for its
    // former parents.
    if (!to->rebuildTables()) {
        net.deleteEdge(added);
        if (to->rebuildTables() && net.caseTable) {
            countComplete(net, *to);
        }
        return false;
    }
    if (net.caseTable) {
        countComplete(net, *to);
    }
    return true;
}

bool deleteNetworkEdge(BayesNet& net, GraphEdge* edge) {
    net.invalidateAllScores();
    if (edge == nullptr || net.findEdge(edge->id()) != edge) {
        return false;
    }
    auto* from = static_cast<BnNode*>(edge->from());
    auto* to = static_cast<BnNode*>(edge->to());
    if (from == nullptr || to == nullptr || forbids(net, *from, *to, EdgeChange::DeleteEdge)) {
        return false;
    }
    if (!net.deleteEdge(edge)) {
        return false;
    }
    if (!to->rebuildTables()) {
        return false;
    }
    if (net.caseTable) {
        countComplete(net, *to);
    }
    return true;
}

bool refreshNode(BayesNet& net, BnNode& node) {
    if (!net.isOwner || !holds(net, &node)) {
        return false;
    }
    if (!node.rebuildTables()) {
        return false;
    }
    if (net.caseTable) {
        if (!bindNodeData(net, node)) {
            return false;
        }
        countComplete(net, node);
    }
    for (BnNode* child : node.childNodes()) {
        if (!child->rebuildTables()) {
            return false;
        }
        if (net.caseTable) {
            countComplete(net, *child);
        }
    }
    return true;
}

bool compactIds(BayesNet& net) {
    if (!net.isOwner && net.caseTable && compactionMovesIds(net)) {
        return false;
    }
    // Ascending id order, taken before any id changes.
    std::vector<BnNode*> order;
    // With no free id the list stays empty and the call succeeds without touching anything.
    if (net.freeNodeIdCount() > 0) {
        order.reserve(net.nodeCount());
        for (BnNode* node : net.bnNodes()) {
            order.push_back(node);
        }
    }
    for (BnNode* node : order) {
        // Nodes 1, 3, 4 with id 2 free: 3 becomes 2 and frees 3, then 4 becomes 3 and frees 4.
        // Going upwards keeps the nodes in their relative order.
        const ElementId oldId = net.takeSmallerFreeId(node);
        if (oldId == 0) {
            continue;
        }
        const ElementId newId = node->id();
        // The cluster registry is keyed by node id too.
        if (net.geneClusters && net.geneClusters->clusterRegistry) {
            auto& registry = *net.geneClusters->clusterRegistry;
            if (auto entry = registry.extract(oldId)) {
                entry.key() = newId;
                registry.insert(std::move(entry));
            }
        }
        if (net.caseTable) {
            if (!bindNodeData(net, *node)) {
                return false;
            }
            net.caseTable->removeNode(oldId);
        }
        // Tables must be renamed before the next node moves, because that node may take oldId. In
        // the example above, a table still naming 3 for the first moved node would then mean the
        // second.
        if (!node->renameVariableInTables(oldId, newId)) {
            return false;
        }
        for (BnNode* child : node->childNodes()) {
            if (!child->renameVariableInTables(oldId, newId)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace quillmap
