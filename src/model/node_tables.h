#pragma once

#include <memory>

#include "tables/cpd.h"

namespace quillmap {

// The seven tables of a node, all over its family (parents in parent-edge order, then the
// node). All are absent until first built and after a failed rebuild.
struct NodeTables {
    std::unique_ptr<FamilyTable> expectedCounts;  // expected counts of the last E-step
    std::unique_ptr<FamilyTable> savedCounts;     // the counts that go with dataCpd
    std::unique_ptr<FamilyTable> completeCounts;  // counts over fully observed family cases
    std::unique_ptr<Cpd> estimateCpd;             // latest M-step estimate
    std::unique_ptr<Cpd> dataCpd;                 // learned from the data ("Data CPD")
    std::unique_ptr<Cpd> expertCpd;               // given by the user; stored in the file
    std::unique_ptr<Cpd> workingCpd;              // what inference uses and EM updates

    // Deep copy of every table that exists; false when a copy fails (this is then reset).
    bool copyFrom(const NodeTables& other);
    void reset();
};

}  // namespace quillmap
