/*
 * Adds the structure-search options to a subcommand, each bound to a variable the caller owns.
 * CLI11 writes to that variable during parsing, so it must outlive the parse, and a value outside
 * the permitted set or range is refused there. The text left by --reestimate is turned into a
 * policy afterwards by chosenPolicy.
 */
#include "cli/search_options.h"

#include <CLI/CLI.hpp>

#include <string>

#include "model/network_file.h"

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
    // The names accepted by IsMember above must stay in step with those policyNamed knows.
    return value.empty() ? std::nullopt : policyNamed(value);
}

void addSearchLimitOptions(CLI::App& command, SearchLimits& target) {
    // The range starts at 1, so 0 cannot be given to mean unlimited; leaving the option out keeps
    // the value the caller put in target.
    command
        .add_option("--max-parents", target.maxParents,
                    "at most this many parents per gene: moves that would give a gene more are "
                    "not made, random starts stay within it (default: unlimited)")
        ->check(CLI::Range(1u, 1000000u));
    // A gene with 3 states and two parents of 3 states each needs 3 x 3 x 3 = 27 cells, so a limit
    // of 26 rules that family out.
    command
        .add_option("--max-family-cells", target.maxFamilyCells,
                    "no gene's table (its states times its parents' states) may pass this many "
                    "cells: such families are never scored, moved to or drawn, which bounds the "
                    "memory of the network's tables (default: twice the number of cases, at "
                    "least " +
                        std::to_string(kMinDefaultFamilyCells) + "; at most " +
                        std::to_string(kMaxNetworkCells) + ", what a network file may hold)")
        ->check(CLI::Range(std::uint64_t{1}, kMaxNetworkCells));
}

void addOrientFirstOption(CLI::App& command, bool& target) {
    // Without the flag, target keeps its initial value, so the caller must start it as false.
    command.add_flag(
        "--orient-first", target,
        "a climb under a prior other than 0 first climbs under prior 0 (one pseudo-count per "
        "cell, which scores an edge differently in its two directions, so the data orient it), "
        "then under its own prior from where that one ended; prior-0 climbs are unchanged. On "
        "thousands of cases it ends higher and nearer the planted network. On few cases prior 0 "
        "grows dense families: on 2000 genes x 128 cases a climb took 8 times as long, 3 times "
        "the memory and ended lower with 50 % more edges; use --max-parents there (with 3 it "
        "ended higher at 2.6 times the time). Off by default.");
}

}  // namespace quillmap
