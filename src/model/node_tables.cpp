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
        to = std::make_unique<Table>(*from);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

bool NodeTables::copyFrom(const NodeTables& other) {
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
