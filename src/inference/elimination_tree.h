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

    // Largest table a query carried along the tree may build by default.
    static constexpr std::uint64_t kCarriedCells = std::uint64_t{1} << 20;

    // The normalised posterior over keep (ascending ids, each a member) into out, built over
    // keep here: one marginal when a clique holds all of keep, otherwise carried along the
    // tree's paths between the cliques that hold them. False when a carried table would pass
    // cellBudget; the caller then eliminates.
    bool marginal(std::span<const VariableId> keep, Potential& out,
                  std::uint64_t cellBudget = kCarriedCells) const;

  private:
    using Clique = ScaledElimination::Clique;

    // Lists the cliques holding each member, smallest first.
    void indexCliques(std::span<const Variable> members);
    // The smallest clique holding every variable of keep, or -1.
    std::int64_t cliqueHolding(std::span<const VariableId> keep) const;
    // The cliques from one to another, both included, each next to the one before it.
    std::vector<std::size_t> pathBetween(std::size_t from, std::size_t to) const;
    // A keep variable whose cliques lie off the walked path: its posterior (with the other
    // variables of its branch) given the clique where its branch joins the path.
    struct Branch {
        std::size_t join = 0;
        std::vector<Variable> carried;  // the branch's variables not in the join clique
        Potential given;                // over the join clique's variables and carried
    };
    // Carries the posterior along path (each clique next to the one before), starting from its
    // first clique's, collecting the variables of keep met on the way into met and multiplying
    // in the branches where they join; stops once every variable of keep is met. table ends
    // over the last clique reached and the met variables outside it.
    bool walk(std::span<const std::size_t> path, std::span<const VariableId> keep, Potential& table,
              std::vector<Variable>& met, std::uint64_t cellBudget,
              std::span<const Branch> branches = {}) const;
    // The table over next's variables and the carried ones (ascending, none of them in next)
    // from the table over the clique before it: next's posterior times the carried variables'
    // posterior given the separator. False past cellBudget.
    bool carryInto(const Potential& table, std::size_t next, std::span<const Variable> separator,
                   std::span<const Variable> carried, Potential& out,
                   std::uint64_t cellBudget) const;

    ScaledElimination elimination_;
    double logScale_ = 0.0;
    // The cliques holding each member, by the member's place in members_, smallest first.
    std::vector<VariableId> members_;
    std::vector<std::uint32_t> cliquesStart_;
    std::vector<std::uint32_t> cliquesOf_;
};

}  // namespace quillmap
