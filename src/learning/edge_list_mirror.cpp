/*
 * Holds a network's edges by child, by edge id and in sorted order, and updates all three one
 * family at a time, so that a snapshot needs no sorting. It is right only if each changed family
 * is refreshed before the next snapshot.
 */
#include "learning/edge_list_mirror.h"

#include <algorithm>

namespace quillmap {

namespace {

// Marks an unused edge id slot; no real edge can equal it, as it would join node 0 to itself.
constexpr StoredNetwork::Edge kNoEdge{0, 0};

}  // namespace

EdgeListMirror::EdgeListMirror(const BayesNet& net) {
    for (const BnNode* node : net.bnNodes()) {
        refreshFamily(*node);
    }
}

void EdgeListMirror::refreshFamily(const BnNode& child) {
    const ElementId childId = child.id();
    if (childId >= edgesByChild_.size()) {
        edgesByChild_.resize(static_cast<std::size_t>(childId) + 1);
    }
    std::vector<InEdge>& known = edgesByChild_[childId];
    const std::vector<GraphEdge*>& now = child.inList();
    // A move changes one or two edges of a family: only those move in the sorted list.
    std::erase_if(known, [&](const InEdge& in) {
        // Both id and parent must match, since an edge id can come back with another parent.
        const bool stays = std::any_of(now.begin(), now.end(), [&](const GraphEdge* edge) {
            return edge->id() == in.edgeId && edge->from()->id() == in.fromId;
        });
        if (!stays) {
            const StoredNetwork::Edge pair{in.fromId, childId};
            const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), pair);
            if (at != sorted_.end() && *at == pair) {
                sorted_.erase(at);
            }
            // Another family may already hold the id again.
            if (byEdgeId_[in.edgeId] == pair) {
                byEdgeId_[in.edgeId] = kNoEdge;
            }
            --count_;
        }
        return !stays;
    });
    for (const GraphEdge* edge : now) {
        const InEdge in{edge->id(), edge->from()->id()};
        if (std::find(known.begin(), known.end(), in) != known.end()) {
            continue;
        }
        if (in.edgeId >= byEdgeId_.size()) {
            byEdgeId_.resize(static_cast<std::size_t>(in.edgeId) + 1, kNoEdge);
        }
        const StoredNetwork::Edge pair{in.fromId, childId};
        byEdgeId_[in.edgeId] = pair;
        sorted_.insert(std::lower_bound(sorted_.begin(), sorted_.end(), pair), pair);
        known.push_back(in);
        ++count_;
    }
}

StoredNetwork EdgeListMirror::snapshot(const BayesNet& net) const {
    std::vector<StoredNetwork::Edge> edges;
    edges.reserve(count_);
    // Walking the slots gives the edges in ascending id order, skipping the ids no longer in use.
    for (const StoredNetwork::Edge& edge : byEdgeId_) {
        if (edge != kNoEdge) {
            edges.push_back(edge);
        }
    }
    return StoredNetwork::fromSortedEdges(std::move(edges), sorted_, net.scoreCache.entries(),
                                          net.priorSetting);
}

}  // namespace quillmap
