#include "layout/rank_folding.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "layout/layered_layout.h"
#include "model/canvas_node.h"

namespace quillmap {
namespace {

struct Shape {
    double width;
    double height;
};

Shape shapeOf(const std::vector<PlacedNode>& nodes) {
    double left = nodes.front().x, right = left, top = nodes.front().y, bottom = top;
    for (const PlacedNode& n : nodes) {
        left = std::min(left, n.x - n.width / 2.0);
        right = std::max(right, n.x + n.width / 2.0);
        top = std::min(top, n.y - n.height / 2.0);
        bottom = std::max(bottom, n.y + n.height / 2.0);
    }
    return {right - left, bottom - top};
}

bool overlap(const PlacedNode& a, const PlacedNode& b) {
    return std::abs(a.x - b.x) * 2 < a.width + b.width &&
           std::abs(a.y - b.y) * 2 < a.height + b.height;
}

// Neither fold changes the drawing, and both say so.
void expectNoFold(std::vector<PlacedNode> nodes, double windowShape) {
    const std::vector<PlacedNode> before = nodes;
    EXPECT_FALSE(foldWideLayers(nodes, windowShape));
    EXPECT_FALSE(foldTallDrawing(nodes, windowShape));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].x, before[i].x);
        EXPECT_EQ(nodes[i].y, before[i].y);
    }
}

// One layer of count nodes side by side, as a layered layout leaves genes without edges.
std::vector<PlacedNode> oneLayer(int count, double y = 0) {
    std::vector<PlacedNode> nodes;
    for (int i = 0; i < count; ++i) {
        nodes.push_back({i * 80.0, y, 70, 26});
    }
    return nodes;
}

TEST(RankFolding, AWideLayerTakesTheWindowsShapeKeepingItsOrder) {
    for (const double window : {1.6, 1.0, 3.0}) {
        std::vector<PlacedNode> nodes = oneLayer(300);
        foldWideLayers(nodes, window);
        const Shape shape = shapeOf(nodes);
        const double ratio = shape.width / shape.height;
        EXPECT_GT(ratio, window / 2) << window;
        EXPECT_LT(ratio, window * 2) << window;
        // Read row by row, left to right, the nodes come in their old order.
        EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end(),
                                   [](const PlacedNode& a, const PlacedNode& b) {
                                       return a.y < b.y || (a.y == b.y && a.x < b.x);
                                   }))
            << window;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            for (std::size_t j = i + 1; j < nodes.size(); ++j) {
                ASSERT_FALSE(overlap(nodes[i], nodes[j])) << i << " " << j;
            }
        }
    }
}

TEST(RankFolding, LayersStayInTheirOrderFromTopToBottom) {
    std::vector<PlacedNode> nodes = oneLayer(120, 0);
    const std::vector<PlacedNode> second = oneLayer(80, 100);
    nodes.insert(nodes.end(), second.begin(), second.end());
    foldWideLayers(nodes, 1.5);
    const double lowestOfFirst =
        std::max_element(nodes.begin(), nodes.begin() + 120,
                         [](const PlacedNode& a, const PlacedNode& b) { return a.y < b.y; })
            ->y;
    for (std::size_t i = 120; i < nodes.size(); ++i) {
        EXPECT_GT(nodes[i].y, lowestOfFirst);
    }
}

TEST(RankFolding, NothingChangesWithoutAShapeOrForANarrowDrawing) {
    const std::vector<PlacedNode> wide = oneLayer(50);
    std::vector<PlacedNode> unchanged = wide;
    foldWideLayers(unchanged, 0);
    EXPECT_EQ(unchanged.size(), wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(unchanged[i].x, wide[i].x);
        EXPECT_EQ(unchanged[i].y, wide[i].y);
    }
    // A chain of three layers is taller than wide.
    std::vector<PlacedNode> narrow{{0, 0, 70, 26}, {0, 100, 70, 26}, {40, 200, 70, 26}};
    expectNoFold(narrow, 1.6);
}

// A chain of 200 layers becomes columns of consecutive layers, near the window's shape, and
// no two nodes overlap.
TEST(RankFolding, ATallDrawingIsFoldedIntoColumns) {
    std::vector<PlacedNode> nodes;
    for (int layer = 0; layer < 200; ++layer) {
        nodes.push_back({40.0 + (layer % 2) * 30, layer * 86.0, 70, 26});
    }
    foldTallDrawing(nodes, 1.6);
    const Shape shape = shapeOf(nodes);
    EXPECT_GT(shape.width / shape.height, 0.8);
    EXPECT_LT(shape.width / shape.height, 3.2);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            ASSERT_FALSE(overlap(nodes[i], nodes[j])) << i << " " << j;
        }
    }
    // Within a column the layers keep going downwards.
    EXPECT_LT(nodes[0].y, nodes[1].y);
    EXPECT_GT(nodes.back().x, nodes.front().x);
}

// A drawing a little taller than the window would make a single column: it is left alone,
// and says so (the routes of its edges still fit).
TEST(RankFolding, ASingleColumnIsNoFold) {
    std::vector<PlacedNode> nodes;
    for (int layer = 0; layer < 16; ++layer) {
        for (int k = 0; k < 12; ++k) {
            nodes.push_back({k * 100.0, layer * 86.0, 70, 26});
        }
    }
    expectNoFold(nodes, 1.46);
}

// The layout of 300 genes without edges for a 1.6:1 window is no strip any more.
TEST(RankFolding, ArrangingManyGenesForAWindow) {
    CanvasNet net;
    for (int i = 0; i < 300; ++i) {
        auto node = std::make_unique<CanvasNode>(0, 0);
        node->name = "GENE_" + std::to_string(i);
        ASSERT_TRUE(net.addNode(std::move(node)));
    }
    ASSERT_TRUE(arrangeLayered(net, estimatedNodeSize, 1.6));
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    for (const BnNode* node : net.bnNodes()) {
        const auto& drawn = static_cast<const CanvasNode&>(*node);
        right = std::max(right, drawn.x);
        bottom = std::max(bottom, drawn.y);
    }
    EXPECT_LT(static_cast<double>(right) / bottom, 3.2);
    EXPECT_GT(static_cast<double>(right) / bottom, 0.8);
}

}  // namespace
}  // namespace quillmap
