#pragma once

#include "data/data_set.h"
#include "editing/node_properties.h"
#include "model/bayes_net.h"

namespace quillmap {

// Adds one node per data row to a network without data: named by the row's label, with the
// states, data type and limits of values, on a grid that stays readable for many genes; no
// edges. Throws UserError with the message of the first row that cannot become a node (a
// label with a blank, states or limits that do not fit).
void addDataRowNodes(CanvasNet& net, const DataSet& data, const NodeProperties& values);

}  // namespace quillmap
