/*
 * Turns a working copy of a network into the one that holds under a case's interventions, and back
 * again. applyInterventions hands nodes with a negative state code to clampToState, which notes
 * the old CPD and the cut edges in the record; undoInterventions works from that record alone. The
 * record must therefore stay untouched between the two calls.
 */
#include "inference/interventions.h"

#include <new>

namespace quillmap {

bool clampToState(BayesNet& copy, BnNode& node, std::uint32_t state, InterventionRecord& record) {
    if (!node.tables.workingCpd) {
        return false;
    }
    std::unique_ptr<Cpd> saved;
    try {
        // The CPD is copied before anything changes, so running out of memory here leaves both
        // node and record as they were.
        saved = std::make_unique<Cpd>(*node.tables.workingCpd);
    } catch (const std::bad_alloc&) {
        return false;
    }
    record.clampedIds.push_back(node.id());
    record.savedCpds.push_back(std::move(saved));
    // The loop ends because deleteEdge takes the edge out of inList. The ids are noted first,
    // while the edge still exists.
    while (!node.inList().empty()) {
        GraphEdge* edge = node.inList().back();
        record.removedEdges.emplace_back(edge->from()->id(), node.id());
        copy.deleteEdge(edge);
    }
    if (!node.rebuildTables()) {
        return false;
    }
    Cpd& cpd = *node.tables.workingCpd;
    cpd.fillZeros();
    return cpd.set(state, 1.0);
}

bool applyInterventions(BayesNet& copy, const CaseTable& cases, std::size_t caseIndex,
                        InterventionRecord& record) {
    // This drops what an earlier call noted, so that call must be undone before the next one.
    record.clampedIds.clear();
    record.savedCpds.clear();
    record.removedEdges.clear();
    for (BnNode* node : copy.bnNodes()) {
        const StateCode code = cases.value(caseIndex, node->id());
        // On failure the nodes clamped so far stay clamped and recorded, so the caller still has
        // to undo them.
        if (code < 0 && !clampToState(copy, *node, stateIndexOf(code), record)) {
            return false;
        }
    }
    return true;
}

bool undoInterventions(BayesNet& copy, InterventionRecord& record) {
    bool ok = true;
    for (std::size_t i = 0; i < record.clampedIds.size(); ++i) {
        BnNode* node = copy.findBnNode(record.clampedIds[i]);
        if (node == nullptr || !node->tables.workingCpd ||
            !node->tables.workingCpd->copyFrom(*record.savedCpds[i])) {
            ok = false;
        }
    }
    for (const auto& [parentId, childId] : record.removedEdges) {
        BnNode* parent = copy.findBnNode(parentId);
        BnNode* child = copy.findBnNode(childId);
        if (parent == nullptr || child == nullptr) {
            ok = false;
            continue;
        }
        auto edge = std::make_unique<CanvasEdge>();
        if (edge->setTo(child) && edge->setFrom(parent)) {
            copy.addEdge(std::move(edge));  // an edge that is back already is refused
        }
    }
    record.clampedIds.clear();
    record.savedCpds.clear();
    record.removedEdges.clear();
    return ok;
}

}  // namespace quillmap
