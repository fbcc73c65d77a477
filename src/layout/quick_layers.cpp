/*
 * Builds a layered drawing in three passes: it assigns layers, reorders each layer by sweeping
 * down and up, then centres and stacks the layers. The work runs on indices into nodes, and
 * indexOf turns edge ends back into them, so it throws when a parent or child is not among nodes.
 * During the sweeps only the x values count, and a layer is repacked as soon as it is sorted so
 * that the next one reads fresh positions.
 */
#include "layout/quick_layers.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace quillmap {

namespace {

constexpr double kNodeGap = 18;
constexpr double kLayerGap = 60;
// Down and up sweeps of the ordering; more change little on gene networks.
constexpr int kSweeps = 4;

}  // namespace

std::vector<PlacedNode> quickLayers(const std::vector<BnNode*>& nodes,
                                    const std::vector<PlacedNode>& sizes) {
    std::unordered_map<const GraphNode*, std::size_t> indexOf;
    indexOf.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        indexOf.emplace(nodes[i], i);
    }
    // Layers by longest path from the roots, in topological order (Kahn).
    std::vector<std::size_t> waitingParents(nodes.size());
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Counts edges rather than distinct parents, which matches the countdown below, where each
        // edge takes off one.
        waitingParents[i] = nodes[i]->inList().size();
        if (waitingParents[i] == 0) {
            ready.push_back(i);
        }
    }
    std::vector<std::size_t> layer(nodes.size(), 0);
    // ready is both queue and record: it grows inside the loop, hence the index instead of
    // iterators. A node enters after its last parent was handled, so its layer is final by then.
    for (std::size_t next = 0; next < ready.size(); ++next) {
        const std::size_t i = ready[next];
        for (const GraphEdge* edge : nodes[i]->outList()) {
            const std::size_t child = indexOf.at(edge->to());
            // With parents in layers 0 and 2, a child ends in layer 3.
            layer[child] = std::max(layer[child], layer[i] + 1);
            if (--waitingParents[child] == 0) {
                ready.push_back(child);
            }
        }
    }
    const std::size_t layerCount =
        nodes.empty() ? 0 : *std::max_element(layer.begin(), layer.end()) + 1;
    std::vector<std::vector<std::size_t>> members(layerCount);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        members[layer[i]].push_back(i);
    }
    std::vector<PlacedNode> placed = sizes;
    // Sets centres from left edge 0 in row order: widths 40 and 60 give centres 20 and 40 + 18 +
    // 30 = 88.
    const auto pack = [&](const std::vector<std::size_t>& row) {
        double x = 0;
        for (const std::size_t i : row) {
            placed[i].x = x + placed[i].width / 2.0;
            x += placed[i].width + kNodeGap;
        }
    };
    for (const auto& row : members) {
        pack(row);
    }
    // Each sweep orders a layer by the mean x of its neighbours in the layers already placed.
    const auto meanOfNeighbours = [&](std::size_t i, bool parents) {
        const auto& edges = parents ? nodes[i]->inList() : nodes[i]->outList();
        // A node with no neighbours on this side keeps its own x as key and so stays near its
        // place.
        if (edges.empty()) {
            return placed[i].x;
        }
        double sum = 0;
        for (const GraphEdge* edge : edges) {
            sum += placed[indexOf.at(parents ? edge->from() : edge->to())].x;
        }
        return sum / static_cast<double>(edges.size());
    };
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        // Sweeps 0 and 2 go down and look at parents; 1 and 3 go up and look at children.
        const bool down = sweep % 2 == 0;
        for (std::size_t step = 0; step < layerCount; ++step) {
            auto& row = members[down ? step : layerCount - 1 - step];
            std::vector<double> key(row.size());
            for (std::size_t k = 0; k < row.size(); ++k) {
                key[k] = meanOfNeighbours(row[k], down);
            }
            std::vector<std::size_t> order(row.size());
            std::iota(order.begin(), order.end(), 0);
            // Sorts places in the row, since key is indexed by them; being stable, it keeps the
            // former order among equal means.
            std::stable_sort(order.begin(), order.end(),
                             [&key](std::size_t a, std::size_t b) { return key[a] < key[b]; });
            std::vector<std::size_t> sorted;
            sorted.reserve(row.size());
            for (const std::size_t k : order) {
                sorted.push_back(row[k]);
            }
            row = std::move(sorted);
            pack(row);
        }
    }
    // Layers centred under the widest, stacked downwards.
    double widest = 0;
    for (const auto& row : members) {
        if (!row.empty()) {
            widest = std::max(widest, placed[row.back()].x + placed[row.back()].width / 2.0);
        }
    }
    double y = 0;
    for (const auto& row : members) {
        if (row.empty()) {
            continue;
        }
        // Rows are packed from 0, so the right edge of the last node is the row's width.
        const double width = placed[row.back()].x + placed[row.back()].width / 2.0;
        std::int32_t tallest = 0;
        for (const std::size_t i : row) {
            tallest = std::max(tallest, placed[i].height);
        }
        for (const std::size_t i : row) {
            placed[i].x += (widest - width) / 2.0;
            // Every node of a row gets exactly the same y, which foldWideLayers and
            // foldTallDrawing use to tell the layers apart.
            placed[i].y = y + tallest / 2.0;
        }
        y += tallest + kLayerGap;
    }
    return placed;
}

}  // namespace quillmap
