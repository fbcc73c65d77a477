#include "layout/layered_layout.h"

#include <gtest/gtest.h>

#include <set>

#include "model/canvas_node.h"

namespace quillmap {
namespace {

CanvasNode* addNode(CanvasNet& net, const std::string& name) {
    auto node = std::make_unique<CanvasNode>(0, 0);
    node->name = name;
    CanvasNode* added = node.get();
    EXPECT_TRUE(net.addNode(std::move(node)));
    return added;
}

void addEdge(CanvasNet& net, CanvasNode* from, CanvasNode* to) {
    auto edge = std::make_unique<CanvasEdge>();
    ASSERT_TRUE(edge->setFrom(from));
    ASSERT_TRUE(edge->setTo(to));
    ASSERT_TRUE(net.addEdge(std::move(edge)));
}

TEST(LayeredLayout, ParentsStandAboveTheirChildren) {
    CanvasNet net;
    CanvasNode* a = addNode(net, "A");
    CanvasNode* b = addNode(net, "B");
    CanvasNode* c = addNode(net, "C");
    CanvasNode* d = addNode(net, "D");
    addEdge(net, a, b);
    addEdge(net, b, c);
    addEdge(net, a, d);
    ASSERT_TRUE(arrangeLayered(net));
    EXPECT_LT(a->y, b->y);
    EXPECT_LT(b->y, c->y);
    EXPECT_LT(a->y, d->y);
    EXPECT_EQ(b->y, d->y);  // same layer
    EXPECT_NE(b->x, d->x);
    // Everything starts a margin away from the origin: the smallest ellipse edge is at 20.
    for (CanvasNode* node : {a, b, c, d}) {
        const LayoutSize size = estimatedNodeSize(*node);
        EXPECT_GE(node->x - size.width / 2, 19);
        EXPECT_GE(node->y - size.height / 2, 19);
    }
}

TEST(LayeredLayout, NodesDoNotOverlap) {
    CanvasNet net;
    std::vector<CanvasNode*> nodes;
    for (int i = 0; i < 40; ++i) {
        nodes.push_back(addNode(net, "GENE_" + std::to_string(i)));
    }
    for (int i = 1; i < 40; ++i) {
        addEdge(net, nodes[static_cast<std::size_t>((i - 1) / 3)], nodes[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(arrangeLayered(net));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            const LayoutSize si = estimatedNodeSize(*nodes[i]);
            const bool apartX = std::abs(nodes[i]->x - nodes[j]->x) >= si.width;
            const bool apartY = std::abs(nodes[i]->y - nodes[j]->y) >= si.height;
            EXPECT_TRUE(apartX || apartY) << i << " " << j;
        }
    }
}

TEST(LayeredLayout, EmptyNetworkIsFine) {
    CanvasNet net;
    EXPECT_TRUE(arrangeLayered(net));
}

}  // namespace
}  // namespace quillmap
