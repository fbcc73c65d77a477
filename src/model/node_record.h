#pragma once

#include <memory>
#include <string>

#include "model/canvas_node.h"
#include "model/graph_element.h"

namespace quillmap {

class CheckedTokenReader;

// The node record that the network file and the averaged-network file share: position, id,
// name and the noParents, noChildren and linearParent flags, the states, the discretization
// limits and the data type, each group on a line of its own, then a blank line.

// Appends the record of node under the given id. A node without a canvas place is written at
// 0 0. Limits use precision significant digits.
void appendNodeRecord(std::string& text, const BnNode& node, ElementId id, int precision);

// Reads one record; the position only when the file has positions (the node is then left at
// 0 0). The stored id comes back in id. Older records end after noParents, or after noChildren.
// The discretizer is not built.
std::unique_ptr<CanvasNode> readNodeRecord(CheckedTokenReader& in, bool withPosition,
                                           ElementId& id);

}  // namespace quillmap
