/*
 * Averages scored structures into edge confidences and turns those into a network that can be
 * drawn. The averaging first totals exp(score - best) over the structures, then walks them again
 * and adds each one's normalised weight to the matrix cells of its edges. The finished matrix and
 * fresh copies of the reference's nodes move into an AveragedNetwork, whose constructor derives
 * the edge list once. A failed build gives nullopt, never a half-filled network.
 */
#include "averaging/averaged_network.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "common/number_format.h"

namespace quillmap {

ConfidenceMatrix::ConfidenceMatrix(std::size_t dimension)
    : dimension_(dimension), cells_(dimension * dimension, 0.0) {
    // The product may already have wrapped when the vector was sized, which would leave fewer
    // cells than the bounds checks in at and set assume. Dividing back exposes that: with 64-bit
    // sizes, a dimension of 2^32 wraps to 0 cells, and 0 / 2^32 is not 2^32.
    if (dimension != 0 && cells_.size() / dimension != dimension) {
        throw std::bad_alloc();
    }
}

// Row and column are tested separately because an oversized column would land in a later row: with
// dimension 3, (0, 4) would read offset 4, the cell of (1, 1).
double ConfidenceMatrix::at(std::size_t row, std::size_t column) const {
    return row < dimension_ && column < dimension_ ? cells_[row * dimension_ + column] : 0.0;
}

void ConfidenceMatrix::set(std::size_t row, std::size_t column, double value) {
    if (row < dimension_ && column < dimension_) {
        cells_[row * dimension_ + column] = value;
    }
}

AveragedNetwork::AveragedNetwork(NodeTable nodes, ConfidenceMatrix confidence)
    : nodes_(std::move(nodes)), confidence_(std::move(confidence)) {
    const std::size_t n = confidence_.dimension();
    const std::span<const double> cells = confidence_.cells();
    for (std::size_t row = 0; row < n; ++row) {
        if (!nodes_.contains(static_cast<ElementId>(row))) {
            continue;
        }
        for (std::size_t column = 0; column < n; ++column) {
            const double value = cells[row * n + column];
            if (value > 0.0 && nodes_.contains(static_cast<ElementId>(column))) {
                edges_.push_back({edges_.size() + 1, static_cast<ElementId>(row),
                                  static_cast<ElementId>(column), value});
            }
        }
    }
}

const CanvasNode* AveragedNetwork::findNode(ElementId id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

CanvasNode* AveragedNetwork::findNode(ElementId id) {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

std::vector<AveragedEdge> AveragedNetwork::edgesAtLeast(double threshold) const {
    std::vector<AveragedEdge> strong;
    for (const AveragedEdge& edge : edges_) {
        if (edge.confidence >= threshold) {
            strong.push_back(edge);
        }
    }
    // The stable sort keeps equal confidences in the order of edges_, which is the order of their
    // numbers.
    std::stable_sort(
        strong.begin(), strong.end(),
        [](const AveragedEdge& a, const AveragedEdge& b) { return a.confidence > b.confidence; });
    return strong;
}

std::unique_ptr<CanvasNode> averagedNodeOf(const BnNode& source) {
    auto node = std::make_unique<CanvasNode>(10, 10);
    if (const auto* canvas = dynamic_cast<const CanvasNode*>(&source)) {
        node->x = canvas->x;
        node->y = canvas->y;
    }
    node->name = source.name;
    node->dataType = source.dataType;
    node->setNoParents(source.noParents());
    node->setNoChildren(source.noChildren());
    node->linearParent = source.linearParent;
    node->states = source.states;
    // The limits travel through their text, which keeps 6 significant digits.
    for (const double limit : source.limits) {
        // A limit of 0.12345678 becomes 0.123457. If the text does not parse, from_chars leaves
        // rounded at the full limit it started with.
        const std::string text = formatGeneral(limit);
        double rounded = limit;
        std::from_chars(text.data(), text.data() + text.size(), rounded);
        node->limits.push_back(rounded);
    }
    return node;
}

AveragedNetwork::NodeTable averagedNodesOf(const BayesNet& network) {
    AveragedNetwork::NodeTable nodes;
    for (const BnNode* node : network.bnNodes()) {
        nodes[node->id()] = averagedNodeOf(*node);
    }
    return nodes;
}

std::optional<AveragedNetwork> buildAveragedNetwork(std::span<const StoredNetwork* const> ascending,
                                                    double best, const BayesNet* reference) {
    if (ascending.empty() || best > 0.0 || reference == nullptr) {
        return std::nullopt;
    }
    try {
        // Ids index the matrix directly, so the last id needs one row more than its value.
        // Widening before the addition keeps it from wrapping in the id's own type.
        ConfidenceMatrix matrix(std::size_t{reference->lastNodeId()} + 1);
        // With every score unset (priors mixed) each difference is 0: equal weights.
        double total = 0.0;
        for (const StoredNetwork* entry : ascending) {
            total += std::exp(entry->score() - best);
        }
        for (std::size_t i = 0; i < ascending.size(); ++i) {
            // Scores -10 and -12 with best -10 give terms 1 and 0.135, a total of 1.135 and
            // weights 0.881 and 0.119. Subtracting best cancels out in the ratio, but keeps exp
            // from underflowing to 0 for very low scores.
            const double weight = std::exp(ascending[i]->score() - best) / total;
            for (const auto& [from, to] : ascending[i]->edges()) {
                if (reference->findNode(from) == nullptr || reference->findNode(to) == nullptr) {
                    continue;
                }
                double sum = matrix.at(from, to) + weight;
                // The negated comparison also catches NaN, which fails every ordered comparison.
                // Dividing the excess by i + 1 lets the rounding allowance grow with the number of
                // additions made.
                if (!(sum >= 0.0) || (sum - 1.0) / static_cast<double>(i + 1) > kSumTolerance) {
                    return std::nullopt;
                }
                matrix.set(from, to, std::min(sum, 1.0));
            }
        }
        return AveragedNetwork(averagedNodesOf(*reference), std::move(matrix));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<AveragedNetwork> buildAveragedNetwork(const NetworkStore& heap, double best,
                                                    const BayesNet* reference) {
    const std::vector<const StoredNetwork*> ascending = heap.ascending();
    return buildAveragedNetwork(ascending, best, reference);
}

}  // namespace quillmap
