/*
 * Decides whether an edge may be drawn, from the flags of its two nodes and the edges already
 * there. The cheap checks come first and the graph search last, and the first broken rule is the
 * answer.
 */
#include "editing/edge_rule.h"

#include <unordered_set>
#include <vector>

#include "model/graph_element.h"

namespace quillmap {

namespace {

// Whether a path of edges leads from one node to another (or it is the node itself).
bool reaches(const GraphNode& from, const GraphNode& to) {
    std::vector<const GraphNode*> waiting{&from};
    std::unordered_set<const GraphNode*> seen{&from};
    while (!waiting.empty()) {
        const GraphNode* node = waiting.back();
        waiting.pop_back();
        if (node == &to) {
            return true;
        }
        for (const GraphEdge* edge : node->outList()) {
            // Marking a node when it is queued lets it in only once, so shared descendants are not
            // walked again.
            if (seen.insert(edge->to()).second) {
                waiting.push_back(edge->to());
            }
        }
    }
    return false;
}

}  // namespace

bool mayStartEdge(const BnNode& from) {
    return !from.noChildren();
}

EdgeRefusal edgeRefusal(const BnNode& from, const BnNode& to) {
    if (&from == &to) {
        return EdgeRefusal::SameNode;
    }
    if (!mayStartEdge(from)) {
        return EdgeRefusal::SourceTakesNoChildren;
    }
    if (to.noParents()) {
        return EdgeRefusal::TargetTakesNoParents;
    }
    // With edges from A to B and from B to C, an edge from C to A is refused, because A already
    // reaches C.
    if (reaches(to, from)) {
        return EdgeRefusal::ClosesCycle;
    }
    return EdgeRefusal::None;
}

}  // namespace quillmap
