#pragma once

#include <memory>

#include "model/deferred_table.h"
#include "tables/cpd.h"

namespace quillmap {

// The seven tables of a node, all over its family (parents in parent-edge order, then the
// node). All are absent until first built and after a failed rebuild. The six data tables may
// be deferred (see DeferredTable): they then take the expert CPD's layout when first used.
struct NodeTables {
    NodeTables() = default;
    NodeTables(const NodeTables&) = delete;
    NodeTables& operator=(const NodeTables&) = delete;
    NodeTables& operator=(NodeTables&& other) noexcept;

    std::unique_ptr<Cpd> expertCpd;                              // given by the user; stored in the file
    DeferredTable<FamilyTable> expectedCounts{&expertCpd};  // expected counts of the last E-step
    DeferredTable<FamilyTable> savedCounts{&expertCpd};     // the counts that go with dataCpd
    DeferredTable<FamilyTable> completeCounts{&expertCpd};  // counts over fully observed cases
    DeferredTable<Cpd> estimateCpd{&expertCpd};             // latest M-step estimate
    DeferredTable<Cpd> dataCpd{&expertCpd};                 // learned from the data ("Data CPD")
    DeferredTable<Cpd> workingCpd{&expertCpd};              // what inference uses and EM updates

    // Deep copy of every table that exists, deferred ones staying deferred; false when a copy
    // fails (this is then reset).
    bool copyFrom(const NodeTables& other);
    // Defers the six data tables (the expert CPD must exist for them to read as present).
    void deferDataTables();
    void reset();
};

}  // namespace quillmap
