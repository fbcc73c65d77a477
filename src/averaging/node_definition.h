#pragma once

#include <functional>

#include "model/bayes_net.h"

namespace quillmap {

// Whether two nodes define the same variable for averaging: the same name byte for byte, the
// same states and limits texts, data type and root and leaf flags. Ids are compared by the
// callers, which know where each node is keyed.
bool sameNodeDefinition(const BnNode& a, const BnNode& b);

// Every node of reference has a node with the same id and definition among those find returns
// (null for an id it does not hold).
bool coversNodes(const BayesNet& reference, const std::function<const BnNode*(ElementId)>& find);

// The same for the nodes of another network.
bool coversNodes(const BayesNet& reference, const BayesNet& other);

}  // namespace quillmap
