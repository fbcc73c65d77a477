#pragma once

#include "model/bn_node.h"

namespace quillmap {

// Which edges a user may draw between two nodes. The canvas asks before it draws; adding an
// edge checks the same.
enum class EdgeRefusal {
    None,
    SameNode,
    SourceTakesNoChildren,
    TargetTakesNoParents,
    // A path of edges already leads from the target back to the source.
    ClosesCycle,
};

// An edge may start from a node that takes children.
bool mayStartEdge(const BnNode& from);
// The first rule the edge from -> to breaks, or None.
EdgeRefusal edgeRefusal(const BnNode& from, const BnNode& to);

}  // namespace quillmap
