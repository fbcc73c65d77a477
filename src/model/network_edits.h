#pragma once

#include <memory>

#include "model/bayes_net.h"

namespace quillmap {

// The network-level structure changes. Each keeps what hangs on the structure consistent: the
// node tables, the data cases, the score state and the partial order. A value of a node's data
// row that does not discretize is thrown as UserError (node name + " : " + reason).

// Adds a newly built node (owning network only). A node whose data binding or table build
// fails stays in the network; the caller removes it. Node ids are compacted afterwards.
bool addNetworkNode(BayesNet& net, std::unique_ptr<BnNode> node);

// Deletes a node with its edges and data entries (owning network only); its former children
// get fresh tables. Empties the score cache.
bool deleteNetworkNode(BayesNet& net, BnNode* node);

// Adds an edge whose ends are set (any network, copies included). Takes ownership in every
// case; a forbidden edge, a repeated edge or one that closes a cycle is destroyed and refused.
bool addNetworkEdge(BayesNet& net, std::unique_ptr<CanvasEdge> edge);

// Deletes an edge (any network). The score cache is emptied even when a required edge is
// refused.
bool deleteNetworkEdge(BayesNet& net, GraphEdge* edge);

// Brings a node's tables and data cases, and its children's tables, in step after its states,
// limits, type or flags changed (owning network only).
bool refreshNode(BayesNet& net, BnNode& node);

// Renumbers the nodes to fill freed ids from the smallest up, moving their data cases and the
// ids in their own and their children's tables. Freed ids above
// the last node stay free, so idsCompact may remain false. On a working copy with data cases it
// refuses before changing anything: the shared cases are keyed by the owner's ids.
bool compactIds(BayesNet& net);

}  // namespace quillmap
