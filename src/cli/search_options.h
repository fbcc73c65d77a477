#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "learning/reestimation_policy.h"
#include "learning/search_limits.h"

namespace CLI {
class App;
}

namespace quillmap {

// --reestimate each-move|converged, with what each policy does and costs in the help; any
// other value is refused by the parser. target stays empty when the option is not given.
void addReestimateOption(CLI::App& command, std::string& target);

// The policy named by the option's value, or nothing when it was not given.
std::optional<ReestimationPolicy> chosenPolicy(const std::string& value);

// --max-parents K: at most K parents per gene in every structure a climb or a random start
// makes; --max-family-cells N: no family whose table would pass N cells (default: twice the
// cases, at least 4 096). A value that is not a positive integer in range is refused by the
// parser.
void addSearchLimitOptions(CLI::App& command, SearchLimits& target);

// --orient-first: every greedy climb under a prior other than 0 climbs under prior 0 first,
// then under its own prior from there. Off by default.
void addOrientFirstOption(CLI::App& command, bool& target);

}  // namespace quillmap
