/*
 * Converts a node's states and limits between lists and comma-separated text, and maps data values
 * to state codes through the node's discretizer. The setters leave the discretizer as it was, so
 * createDiscretizer has to be called after the states, limits or type change. Set the type and the
 * states before the limits, because setLimitsText reads both.
 */
#include "model/node_states.h"

#include <algorithm>

#include "common/number_format.h"
#include "common/text.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

constexpr const char* kLimitsEmpty = "Error: Discritization limits can not be empty.";
constexpr const char* kLimitsNotNumbers =
    "Error: The discritization limits should be float numbers.";
constexpr const char* kLimitsCount =
    "Error: The number of discritization limits should be equal to the number of state values "
    "minus one.";

// Calls piece(text, isRest) for each comma-separated piece: a comma in the last position is not
// a separator, so the rest may end with it.
template <typename Piece>
void splitAtCommas(std::string_view text, Piece&& piece) {
    // For "a,b," the pieces are "a" and then "b,": the comma at index 3 has nothing after it, so 3
    // + 1 < 4 fails and the loop ends. Empty text still gives one call, with an empty rest.
    const std::size_t length = text.size();
    std::size_t start = 0;
    std::size_t comma = text.find(',', start);
    while (comma != std::string_view::npos && comma + 1 < length) {
        piece(text.substr(start, comma - start), false);
        start = comma + 1;
        if (start >= length) {
            break;
        }
        comma = text.find(',', start);
    }
    piece(text.substr(std::min(start, length)), true);
}

}  // namespace

std::string statesText(const BnNode& node) {
    std::string text;
    for (std::size_t i = 0; i < node.states.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += node.states[i];
    }
    return text;
}

bool addState(BnNode& node, std::string_view text) {
    const std::string_view state = trimView(text);
    if (state.empty()) {
        return false;
    }
    // A repeat still returns true, because setStatesText takes false as an empty piece and would
    // drop the list.
    if (std::find(node.states.begin(), node.states.end(), state) == node.states.end()) {
        node.states.emplace_back(state);
    }
    return true;
}

bool setStatesText(BnNode& node, std::string_view text) {
    node.states.clear();
    splitAtCommas(text, [&](std::string_view piece, bool /*isRest*/) {
        // Only the pieces after the last empty one remain: "a,,b" leaves just b.
        if (!addState(node, piece)) {
            node.states.clear();
        }
    });
    return !node.states.empty();
}

std::string limitsText(const BnNode& node) {
    std::string text;
    for (std::size_t i = 0; i < node.limits.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        appendGeneral(text, node.limits[i], 6);
    }
    return text;
}

void setLimitsText(BnNode& node, std::string_view text) {
    node.limits.clear();
    if (node.dataType == DataType::kString) {
        return;
    }
    const bool hasStates = !node.states.empty();
    if (text.empty() && hasStates) {
        throw UserError(kLimitsEmpty);
    }
    splitAtCommas(text, [&](std::string_view piece, bool isRest) {
        if (!isRest && piece.empty() && hasStates) {
            throw UserError(kLimitsEmpty);
        }
        double value = 0.0;
        if (!parseWholeDouble(piece, value)) {
            throw UserError(kLimitsNotNumbers);
        }
        node.limits.push_back(value);
    });
    // Three states need two limits, as in "0.5,1.5". Adding one on the left avoids states.size() -
    // 1, which would wrap around for a node without states. The order of the limits is checked in
    // createDiscretizer, not here.
    if (node.limits.size() + 1 != node.states.size()) {
        throw UserError(kLimitsCount);
    }
}

void setDataType(BnNode& node, std::int32_t dataType) {
    node.dataType = dataType;
}

bool createDiscretizer(BnNode& node) {
    switch (node.dataType) {
        case DataType::kString:
            node.discretizer = std::make_unique<StateNameDiscretizer>(node.states);
            return true;
        case DataType::kLog2Expression:
        case DataType::kExpression:
        case DataType::kContinuousValue:
        case DataType::kGeneCluster: {
            std::vector<std::uint32_t> indices(node.states.size());
            for (std::size_t i = 0; i < indices.size(); ++i) {
                indices[i] = static_cast<std::uint32_t>(i);
            }
            // Equal neighbours pass, since only a > b counts as out of order. A node without
            // states fails the count test, as 0 never equals limits.size() + 1.
            if (indices.size() != node.limits.size() + 1 ||
                std::adjacent_find(node.limits.begin(), node.limits.end(),
                                   [](double a, double b) { return a > b; }) != node.limits.end()) {
                return false;
            }
            node.discretizer =
                std::make_unique<IntervalDiscretizer>(node.limits, std::move(indices));
            return true;
        }
        default:
            node.discretizer.reset();
            return true;
    }
}

StateCode discretize(const BnNode& node, std::string_view value) {
    if (!node.discretizer) {
        throw UserError("No discriting function exist");
    }
    if (value.empty()) {
        return kMissing;
    }
    bool intervened = false;
    if (value.back() == '*') {
        // Empty text was tested before the star is cut off, so a lone "*" reaches the discretizer
        // as an empty value instead of counting as missing.
        value = trimView(value.substr(0, value.size() - 1));
        intervened = true;
    }
    const std::optional<std::uint32_t> state = node.discretizer->stateOf(value);
    if (!state) {
        throw UserError(kNotDiscretizable);
    }
    // Codes start at 1 because 0 means missing and has no negative: state index 2 gives 3, or -3
    // when intervened.
    const auto code = static_cast<StateCode>(*state) + 1;
    return intervened ? -code : code;
}

}  // namespace quillmap
