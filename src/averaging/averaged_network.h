#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "averaging/network_store.h"
#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "model/stored_network.h"

namespace quillmap {

// A dense square matrix of edge confidences: row = parent id, column = child id. Reads outside
// the dimension give 0 and writes there are ignored, so structures that mention ids the
// reference network never issued leave it alone.
class ConfidenceMatrix {
  public:
    ConfidenceMatrix() = default;
    // All zeros. Throws std::bad_alloc when the cells do not fit in memory.
    explicit ConfidenceMatrix(std::size_t dimension);

    std::size_t dimension() const { return dimension_; }
    bool empty() const { return dimension_ == 0; }
    double at(std::size_t row, std::size_t column) const;
    void set(std::size_t row, std::size_t column, double value);
    // Row by row.
    std::span<const double> cells() const { return cells_; }
    std::span<double> cells() { return cells_; }

  private:
    std::size_t dimension_ = 0;
    std::vector<double> cells_;
};

// An edge of the averaged network, numbered 1, 2, ... in matrix order (row by row, then column
// by column). Its confidence is what the graph view draws as the line width.
struct AveragedEdge {
    std::size_t number = 0;
    ElementId from = 0;
    ElementId to = 0;
    double confidence = 0.0;
};

// The Bayesian-model-averaged network: copies of the reference network's nodes (keyed by id;
// no edges, no tables) and, for every ordered pair of ids, the posterior-weighted fraction of
// stored structures that hold that edge. Empty until something has been averaged.
class AveragedNetwork {
  public:
    using NodeTable = std::map<ElementId, std::unique_ptr<CanvasNode>>;

    AveragedNetwork() = default;
    // Every cell above 0 whose row and column are ids of nodes becomes an edge.
    AveragedNetwork(NodeTable nodes, ConfidenceMatrix confidence);
    AveragedNetwork(AveragedNetwork&&) = default;
    AveragedNetwork& operator=(AveragedNetwork&&) = default;

    bool empty() const { return nodes_.empty() && confidence_.empty(); }
    const NodeTable& nodes() const { return nodes_; }
    const CanvasNode* findNode(ElementId id) const;
    // For the graph view, which moves nodes; the key stays the node's id.
    CanvasNode* findNode(ElementId id);
    const ConfidenceMatrix& confidence() const { return confidence_; }
    bool hasMatrix() const { return !confidence_.empty(); }
    const std::vector<AveragedEdge>& edges() const { return edges_; }

    // The edges whose confidence reaches threshold, strongest first; equal ones by number.
    std::vector<AveragedEdge> edgesAtLeast(double threshold) const;

  private:
    NodeTable nodes_;
    ConfidenceMatrix confidence_;
    std::vector<AveragedEdge> edges_;
};

// The averaged form of a network node: a canvas node at the node's position with its name,
// data type, flags, states and limits (the limits as their text gives them, 6 digits).
std::unique_ptr<CanvasNode> averagedNodeOf(const BnNode& source);
// The averaged form of every node of a network, keyed by id.
AveragedNetwork::NodeTable averagedNodesOf(const BayesNet& network);

// Averages the structures (given lowest score first) over the reference network's nodes: each
// weighs exp(score - best) normalised over all of them, and an edge's confidence is the total
// weight of the structures that hold it. Nothing when there is no structure or no reference,
// when best is above 0, when the weights are not numbers, or when a confidence exceeds 1 by more
// than kSumTolerance per structure added (smaller excesses are clipped to 1). Edges between ids
// that are not nodes of the reference are left out.
std::optional<AveragedNetwork> buildAveragedNetwork(std::span<const StoredNetwork* const> ascending,
                                                    double best, const BayesNet* reference);
std::optional<AveragedNetwork> buildAveragedNetwork(const NetworkStore& heap, double best,
                                                    const BayesNet* reference);

}  // namespace quillmap
