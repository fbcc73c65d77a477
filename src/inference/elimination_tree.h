#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "inference/scaled_elimination.h"
#include "tables/potential.h"

namespace quillmap {

// The calibrated clique tree of one elimination over a set of factors: every variable is
// summed out once (ScaledElimination's order), each step's product is a clique and its sum a
// message to the later step that consumes it; a pass back from the last cliques leaves every
// clique holding the normalised joint posterior of its variables. Any set of variables that
// shares a clique (every factor's variables do) then gets its posterior by one marginal, where
// a separate elimination per query would redo the whole sum each time.
class EliminationTree {
  public:
    using Outcome = ScaledElimination::Outcome;

    // members: every free variable of the factors, by ascending id. The factors must outlive
    // the build only.
    Outcome build(std::span<const Potential* const> factors, std::span<const Variable> members,
                  std::uint64_t cellBudget);

    // The cells of the clique that stopped the build (saturated), after CliqueTooLarge.
    std::uint64_t largestClique() const { return elimination_.largestClique(); }
    // ln of the sum over every member of the product of the factors.
    double logScale() const { return logScale_; }

    // The normalised posterior over keep (ascending ids, each a member) into out, built over
    // keep here. False when no clique holds all of keep.
    bool marginal(std::span<const VariableId> keep, Potential& out) const;

  private:
    ScaledElimination elimination_;
    double logScale_ = 0.0;
};

}  // namespace quillmap
