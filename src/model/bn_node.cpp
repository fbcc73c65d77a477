/*
 * Derives a node's family from its edges and maintains the tables laid out for that family. The
 * order of the parent edges ties the two together: familyList follows it, rebuildTables builds the
 * expert CPD from that list, and the deferred data tables take the expert CPD's layout. Nothing
 * here notices a changed parent or state count, so existing tables keep their old layout until
 * rebuildTables runs.
 */
#include "model/bn_node.h"

#include <algorithm>

#include "tables/saturated_cells.h"

namespace quillmap {

// Inside BnNode the member hides the namespace constant of the same name; they must agree so that
// a saturated familyCells equals either.
static_assert(BnNode::kSaturatedCells == kSaturatedCells);

std::vector<BnNode*> BnNode::parentNodes() const {
    std::vector<BnNode*> result;
    result.reserve(inList().size());
    for (GraphEdge* edge : inList()) {
        result.push_back(static_cast<BnNode*>(edge->from()));
    }
    return result;
}

std::vector<BnNode*> BnNode::childNodes() const {
    std::vector<BnNode*> result;
    result.reserve(outList().size());
    for (GraphEdge* edge : outList()) {
        result.push_back(static_cast<BnNode*>(edge->to()));
    }
    return result;
}

std::vector<Variable> BnNode::familyList() const {
    std::vector<Variable> family;
    family.reserve(inList().size() + 1);
    for (GraphEdge* edge : inList()) {
        // The cast is unchecked and the result is dereferenced, so every parent edge needs a
        // BnNode at its from end.
        family.push_back(static_cast<const BnNode*>(edge->from())->variable());
    }
    family.push_back(variable());
    return family;
}

std::uint64_t BnNode::familyCells(const BnNode* joining) const {
    // A node without states counts as one, so it cannot turn the product into zero. Three states
    // with parents of 2 and 4 give 24 cells; a joining node of 3 states makes it 72. A joining
    // node that is already a parent is counted twice.
    std::uint64_t cells = std::max<std::uint64_t>(stateCount(), 1);
    const auto multiply = [&cells](std::uint64_t factor) {
        factor = std::max<std::uint64_t>(factor, 1);
        cells = saturatedProduct(cells, factor, kSaturatedCells);
    };
    for (const GraphEdge* edge : inList()) {
        multiply(static_cast<const BnNode*>(edge->from())->stateCount());
    }
    if (joining != nullptr) {
        multiply(joining->stateCount());
    }
    return cells;
}

bool BnNode::copyPropertiesFrom(const BnNode& source) {
    setNoParents(source.noParents());
    setNoChildren(source.noChildren());
    name = source.name;
    states = source.states;
    dataType = source.dataType;
    limits = source.limits;
    linearParent = source.linearParent;
    discretizer = source.discretizer ? source.discretizer->clone() : nullptr;
    // Tables come last, so on false the other properties have already been replaced.
    return tables.copyFrom(source.tables);
}

bool BnNode::rebuildTables() {
    tables.reset();
    const std::vector<Variable> family = familyList();
    auto expert = std::make_unique<Cpd>();
    if (!expert->buildFamilyWithEvidence(family, variable(), Assignment{})) {
        return false;
    }
    expert->normalise();
    tables.expertCpd = std::move(expert);
    // The six data tables have the expert CPD's layout and fresh values: ones for the counts,
    // uniform for the CPDs. They are built when first used.
    tables.deferDataTables();
    return true;
}

void BnNode::dropDataTables() {
    // The reset would destroy the expert CPD too, so it is moved out first and put back
    // afterwards.
    std::unique_ptr<Cpd> expert = std::move(tables.expertCpd);
    tables.reset();
    tables.expertCpd = std::move(expert);
}

bool BnNode::copyDataToExpert() {
    if (!tables.expertCpd || !tables.dataCpd ||
        tables.expertCpd->scope() != tables.dataCpd->scope()) {
        return false;
    }
    // addInto adds to what the target holds, so the old expert values must be cleared first.
    tables.expertCpd->fillZeros();
    return tables.dataCpd->addInto(*tables.expertCpd);
}

// Covers this node's tables only. A node also appears as a parent in its children's tables, so
// renumbering it takes a call on each child as well.
bool BnNode::renameVariableInTables(VariableId oldId, VariableId newId) {
    if (oldId == newId) {
        return true;
    }
    // Deferred tables take the expert CPD's layout, so they follow its renaming.
    Potential* inOrder[] = {tables.savedCounts.built(),    tables.dataCpd.built(),
                            tables.workingCpd.built(),     tables.completeCounts.built(),
                            tables.expertCpd.get(),        tables.estimateCpd.built(),
                            tables.expectedCounts.built()};
    for (Potential* table : inOrder) {
        // Nothing is rolled back on failure: tables earlier in the list already carry newId, later
        // ones still oldId.
        if (table != nullptr && !table->renameVariable(oldId, newId)) {
            return false;
        }
    }
    return true;
}

}  // namespace quillmap
