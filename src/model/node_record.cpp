/*
 * Turns a node into its text record and back. The two functions mirror each other group by group,
 * so a change to one needs the same change in the other. The line break after the flags carries
 * meaning: the reader uses it to tell how many flags were stored. Names and states are written
 * bare, so each must be a single token to be read back.
 */
#include "model/node_record.h"

#include "common/checked_token_reader.h"
#include "common/number_format.h"

namespace quillmap {

void appendNodeRecord(std::string& text, const BnNode& node, ElementId id, int precision) {
    const auto* canvas = dynamic_cast<const CanvasNode*>(&node);
    text += std::to_string(canvas != nullptr ? canvas->x : 0);
    text += ' ';
    text += std::to_string(canvas != nullptr ? canvas->y : 0);
    text += '\n';
    text += std::to_string(id);
    text += ' ';
    text += node.name;
    text += node.noParents() ? " 1" : " 0";
    text += node.noChildren() ? " 1" : " 0";
    text += node.linearParent ? " 1\n" : " 0\n";
    text += std::to_string(node.states.size());
    text += '\n';
    for (const std::string& state : node.states) {
        text += state;
        text += ' ';
    }
    text += '\n';
    text += std::to_string(node.limits.size());
    text += '\n';
    for (const double limit : node.limits) {
        appendGeneral(text, limit, precision);
        text += ' ';
    }
    text += '\n';
    text += std::to_string(node.dataType);
    text += "\n\n";
}

std::unique_ptr<CanvasNode> readNodeRecord(CheckedTokenReader& in, bool withPosition,
                                           ElementId& id) {
    auto node = std::make_unique<CanvasNode>();
    if (withPosition) {
        node->x = in.intValue("a node position");
        node->y = in.intValue("a node position");
    }
    id = in.unsignedValue("a node id");
    node->name = std::string(in.token("a node name"));
    node->setNoParents(in.unsignedValue("a node flag") != 0);
    // In an older record such as "7 A 1" the line ends here; without this test the state count on
    // the next line would be taken as a flag.
    if (!in.atLineEnd()) {
        node->setNoChildren(in.unsignedValue("a node flag") != 0);
        if (!in.atLineEnd()) {
            node->linearParent = in.flag("a node flag");
        }
    }
    const std::uint32_t stateCount = in.count("state count");
    for (std::uint32_t s = 0; s < stateCount; ++s) {
        node->states.emplace_back(in.token("a state name"));
    }
    // The limit count is not compared with the state count here; createDiscretizer does that when
    // it is called.
    const std::uint32_t limitCount = in.count("limit count");
    for (std::uint32_t l = 0; l < limitCount; ++l) {
        node->limits.push_back(in.doubleValue("a limit"));
    }
    node->dataType = in.intValue("a data type");
    return node;
}

}  // namespace quillmap
