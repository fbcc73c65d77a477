/*
 * Turns each row of a data set into an unconnected node on a near-square grid and hands it to the
 * network as soon as it is complete. Checks run in the same pass, so when a row throws, the nodes
 * of the rows before it are already in net.
 */
#include "editing/network_from_data.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/text.h"
#include "common/user_error.h"
#include "model/canvas_node.h"
#include "model/network_edits.h"
#include "model/node_states.h"

namespace quillmap {

void addDataRowNodes(CanvasNet& net, const DataSet& data, const NodeProperties& values) {
    const auto columns = static_cast<std::size_t>(
        std::max(1.0, std::ceil(std::sqrt(static_cast<double>(data.rowCount())))));
    for (std::size_t row = 0; row < data.rowCount(); ++row) {
        const std::string& label = data.rowLabel(row);
        if (containsBlank(label)) {
            throw UserError(label + " : No space is allowed in node's name");
        }
        auto node =
            std::make_unique<CanvasNode>(static_cast<std::int32_t>(80 + (row % columns) * 140),
                                         static_cast<std::int32_t>(60 + (row / columns) * 90));
        node->name = label;
        setDataType(*node, values.dataType);
        if (!setStatesText(*node, values.statesText)) {
            throw UserError("Node state can not be empty");
        }
        setLimitsText(*node, values.limitsText);
        if (!createDiscretizer(*node)) {
            throw UserError(
                "Error: The current discritization limits are either not valid or do not match "
                "the number of state values.");
        }
        if (!addNetworkNode(net, std::move(node))) {
            throw UserError("Error occurs during contructing nodes.");
        }
    }
}

}  // namespace quillmap
