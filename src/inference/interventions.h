#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// What applying one case's interventions changed in an interventional copy, so that it can be
// undone: the clamped nodes with their CPDs from before, and the parent edges cut.
struct InterventionRecord {
    std::vector<ElementId> clampedIds;
    std::vector<std::unique_ptr<Cpd>> savedCpds;                // in the order of clampedIds
    std::vector<std::pair<ElementId, ElementId>> removedEdges;  // (parent, child)

    bool empty() const { return clampedIds.empty() && removedEdges.empty(); }
};

// Cuts the node from its parents in the copy and fixes it to state: its working CPD becomes
// 1.0 at that state. The copy must be a working copy (its tables are its own).
bool clampToState(BayesNet& copy, BnNode& node, std::uint32_t state, InterventionRecord& record);

// Clamps every node whose code in the case is an intervention.
bool applyInterventions(BayesNet& copy, const CaseTable& cases, std::size_t caseIndex,
                        InterventionRecord& record);

// Puts the saved CPDs back and re-adds the cut parent edges (their tables are not rebuilt: only
// the working CPDs are used in the copy). Empties the record.
bool undoInterventions(BayesNet& copy, InterventionRecord& record);

}  // namespace quillmap
