#include "cli/search_options.h"

#include <CLI/CLI.hpp>

namespace quillmap {

void addReestimateOption(CLI::App& command, std::string& target) {
    command
        .add_option(
            "--reestimate", target,
            "when a climb with missing values estimates its parameters again. each-move: after "
            "every move that changes a family with missing values, then every candidate family is "
            "scored again (about n^2 family scores per move: exact at each step, slow beyond 100 "
            "genes). converged: structural EM; the climb moves on the expected counts of fixed "
            "parameters until no move improves, then re-estimates and goes on, and the networks "
            "it keeps get their exact score by EM at the end (a few re-estimations per climb). "
            "Default: each-move up to 100 genes, converged above. The same on complete data.")
        ->check(CLI::IsMember({"each-move", "converged"}));
}

std::optional<ReestimationPolicy> chosenPolicy(const std::string& value) {
    return value.empty() ? std::nullopt : policyNamed(value);
}

void addMaxParentsOption(CLI::App& command, std::optional<std::uint32_t>& target) {
    command
        .add_option("--max-parents", target,
                    "at most this many parents per gene: moves that would give a gene more are "
                    "not made, random starts stay within it (default: unlimited)")
        ->check(CLI::Range(1u, 1000000u));
}

}  // namespace quillmap
