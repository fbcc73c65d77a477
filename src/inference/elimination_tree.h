#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tables/potential.h"

namespace quillmap {

// The calibrated clique tree of one elimination over a set of factors: every variable is
// summed out once (smallest product first), each step's product is a clique and its sum a
// message to the later step that consumes it; a pass back from the last cliques leaves every
// clique holding the normalised joint posterior of its variables. Any set of variables that
// shares a clique (every factor's variables do) then gets its posterior by one marginal, where
// a separate elimination per query would redo the whole sum each time.
class EliminationTree {
  public:
    enum class Outcome {
        Built,
        CliqueTooLarge,  // a clique would pass the allocation cap: largestClique() tells
        OverBudget,      // all cliques together would pass the budget; nothing was allocated
        Failed,
    };

    // members: every free variable of the factors, by ascending id. The factors must outlive
    // the build only.
    Outcome build(std::span<const Potential* const> factors, std::span<const Variable> members,
                  std::uint64_t cellBudget);

    // The cells of the clique that stopped the build (saturated), after CliqueTooLarge.
    std::uint64_t largestClique() const { return largestClique_; }
    // ln of the sum over every member of the product of the factors.
    double logScale() const { return logScale_; }

    // The normalised posterior over keep (ascending ids, each a member) into out, built over
    // keep here. False when no clique holds all of keep.
    bool marginal(std::span<const VariableId> keep, Potential& out) const;

  private:
    struct Clique {
        std::vector<Variable> variables;  // ascending ids
        std::vector<Variable> separator;  // variables minus the one summed out, ascending
        std::vector<std::size_t> factors;   // indices of the input factors multiplied in here
        std::vector<std::size_t> children;  // cliques whose messages are multiplied in here
        std::int64_t parent = -1;           // the clique that consumes this one's message
        Potential belief;
        Potential message;
    };

    std::vector<Clique> cliques_;
    std::uint64_t largestClique_ = 0;
    double logScale_ = 0.0;
};

}  // namespace quillmap
