/*
 * Adds the child's state count to a potential, leaving layout and cells to the base class.
 */
#include "tables/family_table.h"

namespace quillmap {

bool FamilyTable::buildFamily(std::span<const Variable> family, std::optional<Variable> child) {
    return buildFamilyWithEvidence(family, child, Assignment{});
}

bool FamilyTable::buildFamilyWithEvidence(std::span<const Variable> family,
                                          std::optional<Variable> child,
                                          const Assignment& evidence) {
    // One comparison covers both refusals: a child with an empty list, and a list without a child.
    if (child.has_value() == family.empty()) {
        return false;
    }
    std::uint32_t childStates = 0;
    if (child) {
        childStates = evidence.contains(child->id) ? 1 : child->stateCount;
    }
    if (!build(family, evidence)) {
        return false;
    }
    // Stored after the build succeeds, so a family refused above keeps the previous count.
    childStateCount_ = childStates;
    return true;
}

bool FamilyTable::copyFrom(const FamilyTable& other) {
    if (!Potential::copyFrom(other)) {
        return false;
    }
    childStateCount_ = other.childStateCount_;
    return true;
}

}  // namespace quillmap
