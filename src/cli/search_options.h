#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "learning/reestimation_policy.h"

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
// makes; a value that is not a positive integer is refused by the parser.
void addMaxParentsOption(CLI::App& command, std::optional<std::uint32_t>& target);

}  // namespace quillmap
