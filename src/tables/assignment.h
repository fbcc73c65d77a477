#pragma once

#include <cstdint>
#include <vector>

#include "tables/variable.h"

namespace quillmap {

// A state for some variables, addressed by variable id. Stored densely by id so that a lookup
// in a hot loop is one array read; the ids set are also kept in a list so that clearing costs
// only what was set.
class Assignment {
  public:
    static constexpr std::int32_t kAbsent = -1;

    void set(VariableId id, std::uint32_t state);
    void erase(VariableId id);
    void clear();

    // The state of id, or kAbsent.
    std::int32_t get(VariableId id) const { return id < states_.size() ? states_[id] : kAbsent; }
    bool contains(VariableId id) const { return get(id) != kAbsent; }
    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }
    // The ids that hold a state, in the order they were first set.
    const std::vector<VariableId>& ids() const { return ids_; }

    bool operator==(const Assignment& other) const;

  private:
    std::vector<std::int32_t> states_;
    std::vector<VariableId> ids_;
};

}  // namespace quillmap
