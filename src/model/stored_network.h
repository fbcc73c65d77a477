#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// Score units below the best score within which structures are kept while one prior applies:
// by the learning workers, the learning run and the network store.
inline constexpr double kKeepWindow = 5.0;

// Whether score lies inside the keep window below best, the boundary included. window is
// kKeepWindow unless the caller holds networks of mixed prior settings (no window).
inline bool withinKeepWindow(double score, double best, double window = kKeepWindow) {
    return score >= best - window;
}

// A network structure without tables: its edges by node id and its scores under the prior
// settings computed so far. Structures move between network copies in this form.
class StoredNetwork {
  public:
    using Edge = std::pair<ElementId, ElementId>;  // (fromId, toId)

    StoredNetwork() = default;
    StoredNetwork(std::vector<Edge> edges, std::vector<ScoreCache::Entry> scores,
                  PriorSetting prior);

    // The network's edges in edge order, a copy of its score cache and its prior setting.
    static StoredNetwork fromNetwork(const BayesNet& net);
    // For callers that keep a network's edge lists themselves: sorted must hold the edges in
    // ascending order.
    static StoredNetwork fromSortedEdges(std::vector<Edge> edges, std::vector<Edge> sorted,
                                         std::vector<ScoreCache::Entry> scores, PriorSetting prior);

    const std::vector<Edge>& edges() const { return edges_; }
    std::size_t edgeCount() const { return edges_.size(); }
    // The same edges in ascending order.
    const std::vector<Edge>& sortedEdges() const { return sorted_; }
    void setEdges(std::vector<Edge> edges);

    PriorSetting prior() const { return prior_; }
    void setPrior(PriorSetting prior) { prior_ = prior; }
    const std::vector<ScoreCache::Entry>& scores() const { return scores_.entries(); }

    // -DBL_MAX when prior is -1 or has no score; otherwise its score.
    double scoreFor(PriorSetting prior) const;
    // The score under the entry's own prior setting.
    double score() const { return scoreFor(prior_); }
    // Replaces or appends the pair of prior; nothing for -1.
    void setScoreFor(PriorSetting prior, double score);

    // Same edge count and every edge of this one in the other. Compares sorted edge lists, so
    // it is linear in the edge count.
    bool sameEdges(const StoredNetwork& other) const;
    bool hasEdge(ElementId from, ElementId to) const;

  private:
    std::vector<Edge> edges_;
    std::vector<Edge> sorted_;  // edges_ in ascending order, for comparisons
    ScoreCache scores_;
    PriorSetting prior_ = kPriorUnset;
};

// Installs a stored structure on a network: every edge deleted, the stored edges added with the
// checked edge addition (a refused edge, or one whose ends are not nodes, is skipped), every
// node's tables rebuilt; then the stored score list, prior and score (under that prior).
void applyStoredNetwork(BayesNet& net, const StoredNetwork& stored);

}  // namespace quillmap
