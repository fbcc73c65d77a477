#pragma once

#include <optional>

#include "tables/potential.h"

namespace quillmap {

// A table over a node family: the parents in parent-edge order, then the child. Built without
// evidence the child has position 0, so the cells form blocks of childStateCount consecutive
// cells, one block per parent configuration (last parent fastest).
class FamilyTable : public Potential {
  public:
    // With a child the list must not be empty; without one it must be empty.
    bool buildFamily(std::span<const Variable> family, std::optional<Variable> child);
    bool buildFamilyWithEvidence(std::span<const Variable> family, std::optional<Variable> child,
                                 const Assignment& evidence);

    bool copyFrom(const FamilyTable& other);

    // States of the child; 1 when the child is observed, 0 for a table built without a child.
    std::uint32_t childStateCount() const { return childStateCount_; }

  private:
    std::uint32_t childStateCount_ = 0;
};

}  // namespace quillmap
