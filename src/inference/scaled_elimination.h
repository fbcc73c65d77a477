#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tables/potential.h"

namespace quillmap {

// Sums variables out of the product of a set of factors, one variable a step: the variable
// whose product table is smallest goes first (ties to the one listed first). Each step's
// product is a clique and its sum over the variable a message to the later step that consumes
// it. Every message is normalised as it is made and its scale carried as a logarithm, so that
// long chains neither underflow nor overflow.
class ScaledElimination {
  public:
    enum class Outcome {
        Built,           // the plan (or what is built on it) is made
        CliqueTooLarge,  // a clique would pass the allocation cap: largestClique() tells
        OverBudget,      // all cliques together would pass the budget; nothing was allocated
        Failed,
    };

    struct Clique {
        std::vector<Variable> variables;    // ascending ids, the one summed out among them
        std::vector<Variable> separator;    // the variables but the one summed out, ascending
        std::vector<std::size_t> factors;   // indices of the input factors multiplied in here
        std::vector<std::size_t> children;  // cliques whose messages are multiplied in here
        std::int64_t parent = -1;           // the clique that consumes this one's message
        Potential belief;                   // the product, when kept
        Potential message;
    };

    // Chooses the order, without touching a table. variables: every free variable of the
    // factors, by ascending id; sumOut: the ids to sum out, the first listed first among equals.
    Outcome plan(std::span<const Potential* const> factors, std::span<const Variable> variables,
                 std::span<const VariableId> sumOut, std::uint64_t cellBudget);
    // Multiplies and sums along the plan, for the same factors. keepProducts keeps every
    // clique's product in its belief; otherwise one table serves them all.
    bool run(std::span<const Potential* const> factors, bool keepProducts);
    // Multiplies what the run left (the factors and messages no clique consumed, in that
    // order) into out, filled with ones over the variables not summed out, and normalises it.
    bool multiplyRestInto(std::span<const Potential* const> factors, Potential& out);

    std::vector<Clique>& cliques() { return cliques_; }
    const std::vector<Clique>& cliques() const { return cliques_; }
    // The cells of the clique that stopped the plan (saturated), after CliqueTooLarge.
    std::uint64_t largestClique() const { return largestClique_; }
    // ln of the normalisers taken so far: after multiplyRestInto, of the whole product's sum.
    double logScale() const { return logScale_; }

  private:
    std::vector<Clique> cliques_;
    // What no clique consumed: input factors (by index), then messages (by clique).
    std::vector<std::size_t> restFactors_;
    std::vector<std::size_t> restMessages_;
    Potential product_;
    std::uint64_t largestClique_ = 0;
    double logScale_ = 0.0;
};

}  // namespace quillmap
