#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "model/node_states.h"

namespace quillmap::testing {

// Adds a canvas node with the given states (limits follow for three states) and built tables.
inline BnNode* addTestNode(BayesNet& net, const std::string& name,
                           std::string_view states = "down,constant,up", int x = 0, int y = 0) {
    auto node = std::make_unique<CanvasNode>(x, y);
    node->name = name;
    setStatesText(*node, states);
    if (node->states.size() == 3) {
        setLimitsText(*node, "-1,1");
    }
    createDiscretizer(*node);
    BnNode* raw = node.get();
    EXPECT_TRUE(net.addNode(std::move(node)));
    EXPECT_TRUE(raw->rebuildTables());
    return raw;
}

// Adds from->to at the graph level and rebuilds the child's tables.
inline CanvasEdge* addTestEdge(BayesNet& net, BnNode* from, BnNode* to) {
    auto edge = std::make_unique<CanvasEdge>();
    CanvasEdge* raw = edge.get();
    if (!edge->setTo(to) || !edge->setFrom(from) || !net.addEdge(std::move(edge))) {
        return nullptr;
    }
    EXPECT_TRUE(to->rebuildTables());
    return raw;
}

}  // namespace quillmap::testing
