#include "model/stored_network.h"

#include <algorithm>

#include "model/network_edits.h"

namespace quillmap {

StoredNetwork::StoredNetwork(std::vector<Edge> edges, std::vector<ScoreCache::Entry> scores,
                             PriorSetting prior)
    : scores_(std::move(scores)), prior_(prior) {
    setEdges(std::move(edges));
}

StoredNetwork StoredNetwork::fromNetwork(const BayesNet& net) {
    std::vector<Edge> edges;
    edges.reserve(net.edgeCount());
    for (const CanvasEdge* edge : net.canvasEdges()) {
        edges.emplace_back(edge->from()->id(), edge->to()->id());
    }
    // The sorted list straight from the nodes (ascending ids) and their few out-edges: a search
    // stores a network after every move, and sorting all its edges each time was most of that.
    std::vector<Edge> sorted;
    sorted.reserve(edges.size());
    for (const BnNode* node : net.bnNodes()) {
        const auto first = sorted.size();
        for (const GraphEdge* edge : node->outList()) {
            sorted.emplace_back(node->id(), edge->to()->id());
        }
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(first), sorted.end());
    }
    if (sorted.size() != edges.size()) {
        // An edge whose tail is not a network node: sort the edge list as it is.
        sorted = edges;
        std::sort(sorted.begin(), sorted.end());
    }
    return fromSortedEdges(std::move(edges), std::move(sorted), net.scoreCache.entries(),
                           net.priorSetting);
}

StoredNetwork StoredNetwork::fromSortedEdges(std::vector<Edge> edges, std::vector<Edge> sorted,
                                             std::vector<ScoreCache::Entry> scores,
                                             PriorSetting prior) {
    StoredNetwork stored;
    stored.edges_ = std::move(edges);
    stored.sorted_ = std::move(sorted);
    stored.scores_ = ScoreCache(std::move(scores));
    stored.prior_ = prior;
    return stored;
}

void StoredNetwork::setEdges(std::vector<Edge> edges) {
    edges_ = std::move(edges);
    sorted_ = edges_;
    std::sort(sorted_.begin(), sorted_.end());
}

double StoredNetwork::scoreFor(PriorSetting prior) const {
    if (prior == kPriorUnset) {
        return kUnsetScore;
    }
    return scores_.find(prior).value_or(kUnsetScore);
}

void StoredNetwork::setScoreFor(PriorSetting prior, double score) {
    if (prior != kPriorUnset) {
        scores_.put(prior, score);
    }
}

bool StoredNetwork::sameEdges(const StoredNetwork& other) const {
    if (edges_.size() != other.edges_.size()) {
        return false;
    }
    // Every edge of this one occurs in the other: with equal counts and both lists sorted, a
    // merge walk decides it (repeated pairs need only occur, as in a membership test).
    std::size_t j = 0;
    for (const Edge& edge : sorted_) {
        while (j < other.sorted_.size() && other.sorted_[j] < edge) {
            ++j;
        }
        if (j == other.sorted_.size() || other.sorted_[j] != edge) {
            return false;
        }
    }
    return true;
}

bool StoredNetwork::hasEdge(ElementId from, ElementId to) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), Edge{from, to});
}

void applyStoredNetwork(BayesNet& net, const StoredNetwork& stored) {
    net.deleteAllEdges();
    for (const auto& [fromId, toId] : stored.edges()) {
        BnNode* from = net.findBnNode(fromId);
        BnNode* to = net.findBnNode(toId);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        auto edge = std::make_unique<CanvasEdge>();
        if (edge->setTo(to) && edge->setFrom(from)) {
            addNetworkEdge(net, std::move(edge));
        }
    }
    for (BnNode* node : net.bnNodes()) {
        node->rebuildTables();
    }
    // The score state becomes the entry's: its score list, and as the current score its score
    // under its own prior. Switching the prior before the list is in place would take the
    // current score from the old list, a score of another structure.
    net.scoreCache.clear();
    for (const ScoreCache::Entry& entry : stored.scores()) {
        net.scoreCache.put(entry.prior, entry.score);
    }
    net.setPrior(stored.prior());
}

}  // namespace quillmap
