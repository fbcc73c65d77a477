/*
 * Turns a data text into a state index, either by the interval its number falls in or by an exact
 * state name.
 */
#include "model/discretizer.h"

#include "common/text.h"

namespace quillmap {

std::unique_ptr<Discretizer> IntervalDiscretizer::clone() const {
    return std::make_unique<IntervalDiscretizer>(*this);
}

std::optional<std::uint32_t> IntervalDiscretizer::stateOf(std::string_view value) const {
    double number = 0.0;
    if (!parseWholeDouble(value, number) || stateIndices_.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < limits_.size(); ++i) {
        // The first limit above the number decides, so limits must ascend. With -1,1 the value
        // 0.99 passes -1, stops at 1 and takes stateIndices_[1].
        if (!(number >= limits_[i])) {
            return stateIndices_[i];
        }
    }
    return stateIndices_.back();
}

std::unique_ptr<Discretizer> StateNameDiscretizer::clone() const {
    return std::make_unique<StateNameDiscretizer>(*this);
}

std::optional<std::uint32_t> StateNameDiscretizer::stateOf(std::string_view value) const {
    for (std::size_t i = 0; i < stateNames_.size(); ++i) {
        // With duplicate names the first one wins.
        if (stateNames_[i] == value) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

}  // namespace quillmap
