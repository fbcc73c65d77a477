#include "learning/edge_list_mirror.h"

#include <algorithm>

namespace quillmap {

namespace {

constexpr StoredNetwork::Edge kNoEdge{0, 0};

}  // namespace

EdgeListMirror::EdgeListMirror(const BayesNet& net) {
    for (const BnNode* node : net.bnNodes()) {
        refreshFamily(*node);
    }
}

void EdgeListMirror::forget(ElementId childId) {
    if (childId >= edgeIdsByChild_.size()) {
        return;
    }
    for (ElementId edgeId : edgeIdsByChild_[childId]) {
        const StoredNetwork::Edge edge = byEdgeId_[edgeId];
        byEdgeId_[edgeId] = kNoEdge;
        const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), edge);
        if (at != sorted_.end() && *at == edge) {
            sorted_.erase(at);
        }
        --count_;
    }
    edgeIdsByChild_[childId].clear();
}

void EdgeListMirror::refreshFamily(const BnNode& child) {
    const ElementId childId = child.id();
    forget(childId);
    if (childId >= edgeIdsByChild_.size()) {
        edgeIdsByChild_.resize(static_cast<std::size_t>(childId) + 1);
    }
    for (const GraphEdge* edge : child.inList()) {
        const ElementId edgeId = edge->id();
        if (edgeId >= byEdgeId_.size()) {
            byEdgeId_.resize(static_cast<std::size_t>(edgeId) + 1, kNoEdge);
        }
        const StoredNetwork::Edge pair{edge->from()->id(), childId};
        byEdgeId_[edgeId] = pair;
        edgeIdsByChild_[childId].push_back(edgeId);
        sorted_.insert(std::lower_bound(sorted_.begin(), sorted_.end(), pair), pair);
        ++count_;
    }
}

StoredNetwork EdgeListMirror::snapshot(const BayesNet& net) const {
    std::vector<StoredNetwork::Edge> edges;
    edges.reserve(count_);
    for (const StoredNetwork::Edge& edge : byEdgeId_) {
        if (edge != kNoEdge) {
            edges.push_back(edge);
        }
    }
    return StoredNetwork::fromSortedEdges(std::move(edges), sorted_, net.scoreCache.entries(),
                                          net.priorSetting);
}

}  // namespace quillmap
