#pragma once

#include <cstdint>

#include "editing/network_document.h"
#include "editing/node_properties.h"

namespace quillmap {

// The common tail of every transaction: re-estimate the document's network with EM that is
// never stopped, through the document's settle runner. True when it succeeds.
bool settle(NetworkDocument& document);

// Creates a node at (x, y) from the dialog's values; true when a node was created. A refused
// node is removed again; if the network then cannot be settled the process ends.
bool createNodeAt(NetworkDocument& document, std::int32_t x, std::int32_t y,
                  const NodeProperties& values);

// Adds the edge from -> to when the edge rule allows it; true when an edge was created.
bool createEdgeBetween(NetworkDocument& document, BnNode& from, BnNode& to);

// Applies the dialog's values to a node: 1 changed, 0 nothing changed (or restored after a
// refused change), -1 the network may be inconsistent. Messages go to the document's prompter.
int changeNodeProperties(NetworkDocument& document, BnNode& node, const NodeProperties& values);

// Where a property change came from decides the message shown before ending the process on -1.
enum class PropertiesOrigin { DoubleClick, ViewPropertiesCommand };
// changeNodeProperties, then the caller's part: mark modified and redraw on 1, end the process
// on -1.
int applyNodeProperties(NetworkDocument& document, BnNode& node, const NodeProperties& values,
                        PropertiesOrigin origin);

// Deletes the selected edges, then the selected nodes, and settles the network.
void deleteSelection(NetworkDocument& document);

}  // namespace quillmap
