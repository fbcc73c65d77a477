/*
 * Keeps a state array indexed by id and a list of the ids set in step, so set, erase and clear
 * must each update both; states must stay below 2^31 to remain distinct from kAbsent.
 */
#include "tables/assignment.h"

#include <algorithm>

namespace quillmap {

void Assignment::set(VariableId id, std::uint32_t state) {
    if (id >= states_.size()) {
        states_.resize(static_cast<std::size_t>(id) + 1, kAbsent);
    }
    if (states_[id] == kAbsent) {
        ids_.push_back(id);
    }
    states_[id] = static_cast<std::int32_t>(state);
}

void Assignment::erase(VariableId id) {
    if (!contains(id)) {
        return;
    }
    states_[id] = kAbsent;
    ids_.erase(std::find(ids_.begin(), ids_.end(), id));
}

void Assignment::clear() {
    for (VariableId id : ids_) {
        states_[id] = kAbsent;
    }
    ids_.clear();
}

bool Assignment::operator==(const Assignment& other) const {
    if (ids_.size() != other.ids_.size()) {
        return false;
    }
    // With equal sizes and no id listed twice, checking one side is enough; insertion order does
    // not matter.
    return std::all_of(ids_.begin(), ids_.end(),
                       [&](VariableId id) { return other.get(id) == get(id); });
}

}  // namespace quillmap
