/*
 * Compares networks node by node: each reference node is looked up by its id through a callback,
 * and the first missing or differing one ends the walk with false. The check runs one way, so
 * extra nodes in the other network go unnoticed.
 */
#include "averaging/node_definition.h"

#include "model/node_states.h"

namespace quillmap {

bool sameNodeDefinition(const BnNode& a, const BnNode& b) {
    return a.name == b.name && statesText(a) == statesText(b) && limitsText(a) == limitsText(b) &&
           a.dataType == b.dataType && a.noParents() == b.noParents() &&
           a.noChildren() == b.noChildren();
}

// A reference without nodes is covered by anything.
bool coversNodes(const BayesNet& reference, const std::function<const BnNode*(ElementId)>& find) {
    for (const BnNode* node : reference.bnNodes()) {
        const BnNode* other = find(node->id());
        if (other == nullptr || !sameNodeDefinition(*node, *other)) {
            return false;
        }
    }
    return true;
}

bool coversNodes(const BayesNet& reference, const BayesNet& other) {
    return coversNodes(reference,
                       [&other](ElementId id) -> const BnNode* { return other.findBnNode(id); });
}

}  // namespace quillmap
