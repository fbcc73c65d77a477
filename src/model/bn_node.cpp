#include "model/bn_node.h"

namespace quillmap {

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
        family.push_back(static_cast<const BnNode*>(edge->from())->variable());
    }
    family.push_back(variable());
    return family;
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
    familyClique = -1;
    return tables.copyFrom(source.tables);
}

bool BnNode::rebuildTables() {
    tables.reset();
    const std::vector<Variable> family = familyList();
    const Variable self = variable();
    NodeTables fresh;
    fresh.expertCpd = std::make_unique<Cpd>();
    fresh.workingCpd = std::make_unique<Cpd>();
    fresh.estimateCpd = std::make_unique<Cpd>();
    fresh.dataCpd = std::make_unique<Cpd>();
    fresh.expectedCounts = std::make_unique<FamilyTable>();
    fresh.savedCounts = std::make_unique<FamilyTable>();
    fresh.completeCounts = std::make_unique<FamilyTable>();
    const Assignment noEvidence;
    for (Cpd* cpd : {fresh.expertCpd.get(), fresh.workingCpd.get(), fresh.estimateCpd.get(),
                     fresh.dataCpd.get()}) {
        if (!cpd->buildFamilyWithEvidence(family, self, noEvidence)) {
            return false;
        }
        cpd->normalise();
    }
    for (FamilyTable* counts :
         {fresh.expectedCounts.get(), fresh.savedCounts.get(), fresh.completeCounts.get()}) {
        if (!counts->buildFamily(family, self)) {
            return false;
        }
    }
    tables = std::move(fresh);
    return true;
}

void BnNode::dropDataTables() {
    std::unique_ptr<Cpd> expert = std::move(tables.expertCpd);
    tables.reset();
    tables.expertCpd = std::move(expert);
}

bool BnNode::copyDataToExpert() {
    if (!tables.expertCpd || !tables.dataCpd ||
        tables.expertCpd->scope() != tables.dataCpd->scope()) {
        return false;
    }
    tables.expertCpd->fillZeros();
    return tables.dataCpd->addInto(*tables.expertCpd);
}

bool BnNode::renameVariableInTables(VariableId oldId, VariableId newId) {
    if (oldId == newId) {
        return true;
    }
    Potential* inOrder[] = {tables.savedCounts.get(),   tables.dataCpd.get(),
                            tables.workingCpd.get(),    tables.completeCounts.get(),
                            tables.expertCpd.get(),     tables.estimateCpd.get(),
                            tables.expectedCounts.get()};
    for (Potential* table : inOrder) {
        if (table != nullptr && !table->renameVariable(oldId, newId)) {
            return false;
        }
    }
    return true;
}

}  // namespace quillmap
