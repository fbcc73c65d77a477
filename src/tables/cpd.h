#pragma once

#include "tables/family_table.h"

namespace quillmap {

// Conditional probabilities of the child's states given each parent configuration.
class Cpd : public FamilyTable {
  public:
    // Scales every block of cardinality(0) consecutive cells (the child's states, for a node's
    // table) to sum to 1; a block that sums to 0 or to NaN becomes all zeros.
    void normalise();

    // Fills every cell with randomInt(1, 2147483647) / 2147483647 from the calling thread's
    // generator, then normalises.
    virtual void randomise();
};

}  // namespace quillmap
