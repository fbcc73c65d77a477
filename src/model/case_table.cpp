/*
 * Keeps columns_ and bound_ at equal length, both indexed by node id. A bound node has either an
 * array of caseCount_ codes or an empty one that stands for missing in every case. bindColumn
 * turns the empty form into the full one, which setValue relies on, and bindMissing turns it back.
 * hasMissing and allIntervened answer for the empty form as if it held zeros.
 */
#include "model/case_table.h"

#include <algorithm>

namespace quillmap {

void CaseTable::createCases(std::size_t count) {
    caseCount_ = count;
    // Entries made before there were cases are missing in every new case.
    for (std::vector<StoredCode>& codes : columns_) {
        codes = {};
    }
}

std::span<const CaseTable::StoredCode> CaseTable::column(ElementId id) const {
    if (!hasEntry(id)) {
        return {};
    }
    return columns_[id];
}

std::span<CaseTable::StoredCode> CaseTable::bindColumn(ElementId id) {
    if (id >= columns_.size()) {
        columns_.resize(static_cast<std::size_t>(id) + 1);
        bound_.resize(static_cast<std::size_t>(id) + 1, false);
    }
    // Codes that already have the right length are kept, so setValue can fill a column case by
    // case without wiping earlier cases.
    if (!bound_[id] || columns_[id].size() != caseCount_) {
        columns_[id].assign(caseCount_, 0);
        bound_[id] = true;
    }
    return columns_[id];
}

void CaseTable::bindMissing(ElementId id) {
    if (id >= columns_.size()) {
        columns_.resize(static_cast<std::size_t>(id) + 1);
        bound_.resize(static_cast<std::size_t>(id) + 1, false);
    }
    columns_[id] = {};
    bound_[id] = true;
}

std::size_t CaseTable::storedCodeCount() const {
    std::size_t count = 0;
    for (const std::vector<StoredCode>& codes : columns_) {
        count += codes.size();
    }
    return count;
}

void CaseTable::setValue(std::size_t caseIndex, ElementId id, StateCode code) {
    // Nothing is checked here: caseIndex must be below caseCount_ and the code must fit
    // StoredCode.
    bindColumn(id)[caseIndex] = static_cast<StoredCode>(code);
}

bool CaseTable::removeNode(ElementId id) {
    // False is reserved for id 0; an id without an entry still returns true.
    if (id == 0) {
        return false;
    }
    if (hasEntry(id)) {
        bound_[id] = false;
        columns_[id] = {};
    }
    return true;
}

void CaseTable::clear() {
    caseCount_ = 0;
    columns_.clear();
    bound_.clear();
}

std::vector<ElementId> CaseTable::boundIds() const {
    std::vector<ElementId> ids;
    for (std::size_t id = 0; id < bound_.size(); ++id) {
        if (bound_[id]) {
            ids.push_back(static_cast<ElementId>(id));
        }
    }
    return ids;
}

bool CaseTable::hasMissing(ElementId id) const {
    if (!hasEntry(id) || columns_[id].empty()) {
        return caseCount_ > 0;
    }
    const auto& codes = columns_[id];
    return std::find(codes.begin(), codes.end(), StoredCode{0}) != codes.end();
}

bool CaseTable::allIntervened(ElementId id) const {
    if (caseCount_ == 0) {
        return true;
    }
    if (!hasEntry(id) || columns_[id].empty()) {
        return false;
    }
    const auto& codes = columns_[id];
    // Interventions are negative: -2,-1 gives true, while -2,0 or -2,3 gives false.
    return std::all_of(codes.begin(), codes.end(), [](StoredCode c) { return c < 0; });
}

}  // namespace quillmap
