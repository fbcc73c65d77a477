/*
 * Carries out the user's edits on a network document: creating a node or an edge, changing a
 * node's properties, and deleting the selection. An edit checks its input, changes the network and
 * then calls settle, which estimates the network again. When creating or refreshing fails, the
 * edit is taken back and the network is settled once more; where that cannot be done for a node,
 * the document's fatal handler is called. The modified flag is set only on the paths where an edit
 * went through to its end, and views are told after the network has its final shape.
 */
#include "editing/editing_transactions.h"

#include <memory>
#include <vector>

#include "common/text.h"
#include "common/user_error.h"
#include "editing/edge_rule.h"
#include "inference/em.h"
#include "model/canvas_node.h"
#include "model/case_binding.h"
#include "model/network_edits.h"
#include "model/node_states.h"

namespace quillmap {

namespace {

constexpr const char* kEmptyName = "Node name can not be empty";
const std::string kNameTaken = "Another node already has the name ";
constexpr const char* kClusterRenameFailed =
    "Changes will not take effect. Fail to open .gci/_cluster.cdt files to write";

}  // namespace

// Runs the estimation through the document's runner and returns the runner's answer. A UserError
// is turned into false inside the callback, so callers handle it like any other failed estimate.
bool settle(NetworkDocument& document) {
    BayesNet& net = *document.network();
    return document.settleRunner()([&net] {
        try {
            return reestimate(net);
        } catch (const UserError&) {
            return false;
        }
    });
}

// Builds the node completely before the network sees it: until addNetworkNode is called, a return
// simply drops the node and there is nothing to undo. An empty name returns false without a
// message, whereas a name of blanks gets one.
bool createNodeAt(NetworkDocument& document, std::int32_t x, std::int32_t y,
                  const NodeProperties& values) {
    CanvasNet& net = *document.network();
    Prompter& prompter = document.prompter();
    if (values.name.empty()) {
        return false;
    }
    const std::string trimmed = trimText(values.name);
    // A name of blanks alone would be saved as nothing and shift the fields read back after it.
    if (trimmed.empty()) {
        prompter.message(Severity::Plain, kEmptyName);
        return false;
    }
    if (containsBlank(trimmed)) {
        prompter.message(Severity::Plain, "No space is allowed in node's name");
        return false;
    }
    // Names identify genes in data files, order files and averaged networks: a second node of
    // the same name would take the first one's data row and edges.
    if (net.findByName(toUpperAscii(trimmed)) != nullptr) {
        prompter.message(Severity::Plain, kNameTaken + toUpperAscii(trimmed));
        return false;
    }
    auto node = std::make_unique<CanvasNode>(x, y);
    // Names are stored trimmed and in upper case, and the lookup above uses the same form: " abc "
    // becomes ABC and collides with an existing ABC.
    node->name = toUpperAscii(trimmed);
    node->linearParent = values.linearParent;
    if (!setStatesText(*node, values.statesText)) {
        return false;
    }
    setDataType(*node, values.dataType);
    try {
        setLimitsText(*node, values.limitsText);
    } catch (const UserError& error) {
        prompter.message(Severity::Plain, error.what());
        return false;
    }
    // Comes after the states, type and limits are set, since it has to make the discretizer from
    // them.
    if (!createDiscretizer(*node)) {
        return false;
    }
    node->setNoParents(values.rootNode);
    node->setNoChildren(values.leafNode);

    // Kept because ownership moves into addNetworkNode. If the addition fails the node may be
    // gone, so the pointer is only compared as an address until the search below has found it in
    // the network.
    BnNode* added = node.get();
    bool accepted = false;
    try {
        accepted = addNetworkNode(net, std::move(node));
    } catch (const UserError& error) {
        prompter.message(Severity::Error, error.what());
    }
    // The node may have been renumbered by the compaction that follows an addition.
    const bool inNetwork = [&] {
        for (BnNode* present : net.bnNodes()) {
            if (present == added) {
                return true;
            }
        }
        return false;
    }();
    if (accepted && settle(document)) {
        document.addToSelection(added);
        document.setModified(true);
        document.updateAllViews(UpdateHint::StructureOrSelection);
        return true;
    }
    // Reached when the addition was refused or the estimate failed. Only a node really present is
    // deleted, and the network is then estimated again without it.
    if (inNetwork) {
        deleteNetworkNode(net, added);
    }
    if (!settle(document)) {
        document.fatal("Fatal error: program will abort");
    }
    document.updateAllViews(UpdateHint::StructureOrSelection);
    return false;
}

// Returns false without a message when a rule refuses the edge, so a caller that wants to give the
// reason has to ask edgeRefusal itself.
bool createEdgeBetween(NetworkDocument& document, BnNode& from, BnNode& to) {
    CanvasNet& net = *document.network();
    if (edgeRefusal(from, to) != EdgeRefusal::None) {
        return false;
    }
    auto edge = std::make_unique<CanvasEdge>();
    CanvasEdge* added = edge.get();
    if (!edge->setTo(&to) || !edge->setFrom(&from) || !addNetworkEdge(net, std::move(edge))) {
        return false;
    }
    bool created = false;
    if (!settle(document)) {
        // The estimate failed with the new edge, so the edge goes out again and the network is
        // estimated without it.
        deleteNetworkEdge(net, added);
        settle(document);
    } else {
        document.addToSelection(added);
        document.setModified(true);
        created = true;
    }
    document.updateAllViews(UpdateHint::StructureOrSelection);
    return created;
}

namespace {

// The values of a node before an edit. States and limits are kept as text, so that restore can put
// them back through the same setters that the edit uses.
struct OldProperties {
    std::string name;
    std::string statesText;
    std::string limitsText;
    std::int32_t dataType;
    bool noParents;
    bool noChildren;
    bool linearParent;
};

// Puts back name, states, type, root flag and limits; 0 when the discretizer can be made again,
// -1 otherwise. The leaf and linear-parent flags, and edges removed by the root or leaf flag,
// are not restored.
int restore(BnNode& node, const OldProperties& old) {
    node.name = old.name;
    setStatesText(node, old.statesText);
    setDataType(node, old.dataType);
    node.setNoParents(old.noParents);
    try {
        setLimitsText(node, old.limitsText);
    } catch (const UserError&) {
        // the old limits were valid before; a failure shows in createDiscretizer
    }
    return createDiscretizer(node) ? 0 : -1;
}

}  // namespace

// Applies the values that differ from the node's present ones. Returns 1 when the change stands, 0
// when nothing changed or the edit was refused or rolled back, and -1 when a rollback or the final
// settle failed. A refused name does not set failed, while bad limits or a failed cluster rename
// do, and these lead to restore further down.
int changeNodeProperties(NetworkDocument& document, BnNode& node, const NodeProperties& values) {
    CanvasNet& net = *document.network();
    Prompter& prompter = document.prompter();
    if (trimText(values.name).empty()) {
        prompter.message(Severity::Plain, kEmptyName);
        return 0;
    }
    if (values.statesText.empty()) {
        prompter.message(Severity::Plain, "Node state can not be empty");
        return 0;
    }
    const OldProperties old{node.name,        statesText(node),  limitsText(node), node.dataType,
                            node.noParents(), node.noChildren(), node.linearParent};
    bool changed = false;
    bool failed = false;

    const std::string trimmed = trimText(values.name);
    // Compares with the stored upper-case name, so typing abc for a node ABC counts as a
    // difference. The lookup then finds the node itself, which is no conflict, and the name is set
    // to ABC again.
    if (trimmed != old.name) {
        const BnNode* holder = net.findByName(toUpperAscii(trimmed));
        if (containsBlank(trimmed)) {
            prompter.message(Severity::Plain, "Node's name can not have space character");
        } else if (holder != nullptr && holder != &node) {
            // The other changes are applied, as with a name that has a blank.
            prompter.message(Severity::Plain, kNameTaken + toUpperAscii(trimmed));
        } else {
            node.name = toUpperAscii(trimmed);
            changed = true;
            if (net.isClusterNode(node) && document.clusterRenamer() &&
                !document.clusterRenamer()(net, node, node.name)) {
                prompter.message(Severity::Error, kClusterRenameFailed);
                failed = true;
            }
        }
    }
    if (values.statesText != old.statesText) {
        setStatesText(node, values.statesText);
        changed = true;
    }
    // A gene cluster node for which the values give the log2 type keeps its cluster type, and this
    // difference does not count as a change.
    const bool clusterTypeKept =
        old.dataType == DataType::kGeneCluster && values.dataType == DataType::kLog2Expression;
    if (values.dataType != old.dataType && !clusterTypeKept) {
        setDataType(node, values.dataType);
        changed = true;
    }
    if (values.limitsText != old.limitsText) {
        try {
            setLimitsText(node, values.limitsText);
        } catch (const UserError& error) {
            prompter.message(Severity::Plain, error.what());
            failed = true;
        }
        changed = true;
    }
    if (values.rootNode != old.noParents) {
        node.setNoParents(values.rootNode);
        changed = true;
    }
    if (values.leafNode != old.noChildren) {
        node.setNoChildren(values.leafNode);
        changed = true;
    }
    if (values.linearParent != old.linearParent) {
        node.linearParent = values.linearParent;
        // Leaves early only if no field differed and none failed. A name refused for a blank, with
        // all else equal, ends here with 0.
        changed = true;
    } else if (!changed && !failed) {
        return 0;
    }

    // Made anew for every change, even of the name alone, and made before failed is looked at.
    // This is where a number of states that does not fit the limits is found, whichever of the two
    // was edited.
    if (!createDiscretizer(node)) {
        prompter.message(Severity::Plain,
                         "Error: The current discritization limits are either not valid or do not "
                         "match the number of state values.");
        return restore(node, old);
    }
    if (failed) {
        return restore(node, old);
    }
    int result = 1;
    if (changed) {
        bool refreshed = false;
        try {
            refreshed = refreshNode(net, node);
        } catch (const UserError& error) {
            prompter.message(Severity::Error, error.what());
        }
        if (!refreshed) {
            // Rolls back in the order the parts depend on each other: the properties, the
            // discretizer, the data binding, then the tables. The result of restore is not needed,
            // because createDiscretizer is checked again just below.
            restore(node, old);
            try {
                if (!createDiscretizer(node) || !bindNodeData(net, node)) {
                    return -1;
                }
            } catch (const UserError&) {
                return -1;
            }
            node.rebuildTables();
            // A child's tables also depend on the states of its parents, so they must follow this
            // node's return to its old states.
            for (BnNode* child : node.childNodes()) {
                if (!child->rebuildTables()) {
                    return -1;
                }
            }
            result = 0;
        }
    }
    // Also reached after a rollback, with result 0: the tables were rebuilt then too, so the score
    // and the estimate have to be renewed. A failure of settle turns either result into -1.
    net.invalidateScore();
    if (!settle(document)) {
        return -1;
    }
    return result;
}

// Turns the result into effects on the document: 1 marks it modified and refreshes the views, 0
// does neither, and -1 goes to the fatal handler with a text that depends on where the edit came
// from.
int applyNodeProperties(NetworkDocument& document, BnNode& node, const NodeProperties& values,
                        PropertiesOrigin origin) {
    const int result = changeNodeProperties(document, node, values);
    if (result == 1) {
        document.setModified(true);
        document.updateAllViews(UpdateHint::StructureOrSelection);
    } else if (result == -1) {
        document.fatal(origin == PropertiesOrigin::DoubleClick
                           ? "unreversable change been made, abort program"
                           : "unwise change been invoked, program will abort");
    }
    return result;
}

// Deletes selected edges first and nodes afterwards, so that no edge pointer of the selection is
// used once a node, perhaps with its edges, is gone. It walks a copy of the selection.
void deleteSelection(NetworkDocument& document) {
    CanvasNet& net = *document.network();
    const std::vector<GraphElement*> selection = document.selection();
    std::vector<BnNode*> nodes;
    // An element that is not a BnNode is cast to GraphEdge unchecked, so the selection must hold
    // nothing but nodes and edges.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
        if (auto* node = dynamic_cast<BnNode*>(*it)) {
            nodes.push_back(node);
        } else if (!deleteNetworkEdge(net, static_cast<GraphEdge*>(*it))) {
            document.prompter().message(Severity::Plain, "Error: edge can not be deleted");
            return;
        }
    }
    // The second reversal brings the nodes back into selection order. For a selection of n1, e1,
    // n2, e2 the deletions run e2, e1, n1, n2.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (!deleteNetworkNode(net, *it)) {
            document.prompter().message(Severity::Plain, "Fatal error: out of memory");
            return;
        }
    }
    document.clearSelection();
    if (!settle(document)) {
        document.fatal("Fatal error occured, program will abort");
    }
    document.setModified(true);
    document.updateAllViews(UpdateHint::NewDocument);
}

}  // namespace quillmap
