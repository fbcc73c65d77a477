#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/graph_element.h"
#include "model/state_code.h"

namespace quillmap {

// The data cases of a network: one case per experiment, holding a StateCode for every bound
// node. Stored column-wise, one compact array of codes per node id, so that counting a family
// reads a few contiguous arrays. A node whose codes are all missing (a gene the data file does
// not list) has an entry without an array: a large network bound to a wide file of a few genes
// then holds no more codes than the file holds values.
class CaseTable {
  public:
    using StoredCode = std::int16_t;
    // A node with more states than this cannot be bound (its codes would not fit).
    static constexpr std::uint32_t kMaxStates = 32766;

    std::size_t caseCount() const { return caseCount_; }
    bool empty() const { return caseCount_ == 0; }
    // Creates count empty cases; only valid while there are none.
    void createCases(std::size_t count);

    bool hasEntry(ElementId id) const { return id < bound_.size() && bound_[id]; }
    // The code of node id in case c; 0 (missing) when the node has no entry.
    StateCode value(std::size_t caseIndex, ElementId id) const {
        return hasEntry(id) && !columns_[id].empty() ? columns_[id][caseIndex] : kMissing;
    }
    // The node's codes, one per case; empty when it has no entry or all its codes are missing.
    std::span<const StoredCode> column(ElementId id) const;

    // Gives the node an entry in every case (all missing) when it has none, and returns its
    // codes for writing, one per case.
    std::span<StoredCode> bindColumn(ElementId id);
    // Gives the node an entry that is missing in every case, dropping any codes it held.
    void bindMissing(ElementId id);
    // Codes held in arrays, over all nodes.
    std::size_t storedCodeCount() const;
    void setValue(std::size_t caseIndex, ElementId id, StateCode code);

    // Removes the node's entry from every case; false for id 0.
    bool removeNode(ElementId id);
    // Destroys every case.
    void clear();
    // Ids with an entry, ascending.
    std::vector<ElementId> boundIds() const;

    // Some case holds 0 for the node (also when it has no entry but there are cases).
    bool hasMissing(ElementId id) const;
    // Every case holds an intervention for the node (true for a table without cases).
    bool allIntervened(ElementId id) const;

  private:
    std::size_t caseCount_ = 0;
    std::vector<std::vector<StoredCode>> columns_;  // by node id
    std::vector<bool> bound_;
};

}  // namespace quillmap
