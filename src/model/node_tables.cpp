/*
 * Copies, moves, defers and drops the tables of a node as one set. A copy that runs out of memory
 * leaves the set empty instead of half old and half new. Deferred tables are carried over as a
 * mark, without being built.
 */
#include "model/node_tables.h"

#include <new>

namespace quillmap {

namespace {

template <typename Table>
bool copyTable(const std::unique_ptr<Table>& from, std::unique_ptr<Table>& to) {
    if (!from) {
        to.reset();
        return true;
    }
    try {
        // The new table is built before the old one is released, so both are in memory for a
        // moment. If the allocation fails, the target still holds its old table.
        to = std::make_unique<Table>(*from);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <typename Table>
bool copyTable(const DeferredTable<Table>& from, DeferredTable<Table>& to) {
    if (from.isDeferred()) {
        to.defer();
        return true;
    }
    const Table* table = from.built();
    if (table == nullptr) {
        to.reset();
        return true;
    }
    try {
        to = std::make_unique<Table>(*table);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// Afterwards other has no expert CPD, so tables deferred there have no layout to take until it is
// given one.
NodeTables& NodeTables::operator=(NodeTables&& other) noexcept {
    expertCpd = std::move(other.expertCpd);
    expectedCounts = std::move(other.expectedCounts);
    savedCounts = std::move(other.savedCounts);
    completeCounts = std::move(other.completeCounts);
    estimateCpd = std::move(other.estimateCpd);
    dataCpd = std::move(other.dataCpd);
    workingCpd = std::move(other.workingCpd);
    return *this;
}

bool NodeTables::copyFrom(const NodeTables& other) {
    // The chain stops at the first failed copy, when earlier tables are already new and later ones
    // still old; hence the reset below.
    const bool copied =
        copyTable(other.expectedCounts, expectedCounts) &&
        copyTable(other.savedCounts, savedCounts) &&
        copyTable(other.completeCounts, completeCounts) &&
        copyTable(other.estimateCpd, estimateCpd) && copyTable(other.dataCpd, dataCpd) &&
        copyTable(other.expertCpd, expertCpd) && copyTable(other.workingCpd, workingCpd);
    if (!copied) {
        reset();
    }
    return copied;
}

// Leaves expertCpd alone, because the deferred tables take their layout from it.
void NodeTables::deferDataTables() {
    expectedCounts.defer();
    savedCounts.defer();
    completeCounts.defer();
    estimateCpd.defer();
    dataCpd.defer();
    workingCpd.defer();
}

void NodeTables::reset() {
    expectedCounts.reset();
    savedCounts.reset();
    completeCounts.reset();
    estimateCpd.reset();
    dataCpd.reset();
    expertCpd.reset();
    workingCpd.reset();
}

}  // namespace quillmap
