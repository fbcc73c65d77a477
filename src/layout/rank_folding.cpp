#include "layout/rank_folding.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quillmap {

namespace {

// Gaps between nodes of a row, and between the rows of one layer and between layers.
constexpr double kNodeGap = 18;
constexpr double kRowGap = 22;
constexpr double kLayerGap = 50;
// A drawing this much wider (or taller) than the window is folded, once it is this large: a
// small drawing fits a window as it is.
constexpr double kFoldAbove = 1.5;
constexpr double kFoldBeyond = 1200;

struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
};

Bounds boundsOf(const std::vector<PlacedNode>& nodes) {
    Bounds b{nodes.front().x, nodes.front().y, nodes.front().x, nodes.front().y};
    for (const PlacedNode& n : nodes) {
        b.left = std::min(b.left, n.x - n.width / 2.0);
        b.right = std::max(b.right, n.x + n.width / 2.0);
        b.top = std::min(b.top, n.y - n.height / 2.0);
        b.bottom = std::max(b.bottom, n.y + n.height / 2.0);
    }
    return b;
}

}  // namespace

bool foldWideLayers(std::vector<PlacedNode>& nodes, double windowShape) {
    if (windowShape <= 0 || nodes.size() < 2) {
        return false;
    }
    const Bounds before = boundsOf(nodes);
    const double width = before.right - before.left;
    const double height = std::max(before.bottom - before.top, 1.0);
    if (width <= kFoldBeyond || width / height <= windowShape * kFoldAbove) {
        return false;
    }
    // The layers, top to bottom, each with its nodes left to right.
    std::map<double, std::vector<std::size_t>> layers;
    double rowLength = 0;
    double tallest = 0;
    std::int32_t widest = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        layers[nodes[i].y].push_back(i);
        rowLength += nodes[i].width + kNodeGap;
        tallest = std::max(tallest, static_cast<double>(nodes[i].height));
        widest = std::max(widest, nodes[i].width);
    }
    for (auto& [y, members] : layers) {
        std::sort(members.begin(), members.end(),
                  [&nodes](std::size_t a, std::size_t b) { return nodes[a].x < nodes[b].x; });
    }
    // Rows of width W give about rowLength / W rows of pitch p: W / (rows * p) = shape.
    const double pitch = tallest + kRowGap;
    const double rowWidth = std::max(std::sqrt(windowShape * rowLength * pitch),
                                     static_cast<double>(widest) + kNodeGap);
    const bool anyLayerWraps = std::any_of(layers.begin(), layers.end(), [&](const auto& layer) {
        double length = 0;
        for (const std::size_t i : layer.second) {
            length += nodes[i].width + kNodeGap;
        }
        return length > rowWidth;
    });
    if (!anyLayerWraps) {
        return false;  // every layer fits a row: the drawing stays as it is
    }
    double y = before.top + tallest / 2.0;
    for (const auto& [layerY, members] : layers) {
        // Each row of a layer is centred under the widest, as the layers were.
        std::vector<std::vector<std::size_t>> rows(1);
        double used = 0;
        for (const std::size_t i : members) {
            const double needed = nodes[i].width + kNodeGap;
            if (used > 0 && used + needed > rowWidth) {
                rows.emplace_back();
                used = 0;
            }
            rows.back().push_back(i);
            used += needed;
        }
        for (const std::vector<std::size_t>& row : rows) {
            double length = 0;
            for (const std::size_t i : row) {
                length += nodes[i].width + kNodeGap;
            }
            double x = before.left + (rowWidth - length) / 2.0;
            for (const std::size_t i : row) {
                nodes[i].x = x + nodes[i].width / 2.0;
                nodes[i].y = y;
                x += nodes[i].width + kNodeGap;
            }
            y += pitch;
        }
        y += kLayerGap - kRowGap;
    }
    return true;
}

bool foldTallDrawing(std::vector<PlacedNode>& nodes, double windowShape) {
    if (windowShape <= 0 || nodes.size() < 2) {
        return false;
    }
    const Bounds before = boundsOf(nodes);
    const double width = std::max(before.right - before.left, 1.0);
    const double height = before.bottom - before.top;
    if (height <= kFoldBeyond || height / width <= kFoldAbove / windowShape) {
        return false;
    }
    std::map<double, std::vector<std::size_t>> layers;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        layers[nodes[i].y].push_back(i);
    }
    // c columns of width w and height h / c: c w / (h / c) = shape.
    const auto columns = static_cast<std::size_t>(
        std::max(1.0, std::round(std::sqrt(windowShape * height / width))));
    if (columns < 2) {
        return false;  // one column is the drawing as it is
    }
    const std::size_t perColumn = (layers.size() + columns - 1) / columns;
    std::size_t layer = 0;
    double columnTop = 0;
    for (const auto& [y, members] : layers) {
        const std::size_t column = layer / perColumn;
        if (layer % perColumn == 0) {
            columnTop = y;
        }
        for (const std::size_t i : members) {
            nodes[i].x += static_cast<double>(column) * (width + kLayerGap);
            nodes[i].y = before.top + nodes[i].height / 2.0 + (y - columnTop);
        }
        ++layer;
    }
    return true;
}

}  // namespace quillmap
