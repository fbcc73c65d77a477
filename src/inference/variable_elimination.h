#pragma once

#include <span>
#include <vector>

#include "inference/scaled_elimination.h"
#include "model/bayes_net.h"
#include "tables/potential.h"

namespace quillmap {

// Posterior of a set of nodes given evidence, by variable elimination over the network's
// working CPDs with the elimination kernel the per-case components use (smallest product table
// first, messages log-scaled). An Eliminator keeps its factor tables between calls, so that a
// caller running one elimination per data case reuses them once they have grown to size.
class Eliminator {
  public:
    // table must be built by the caller over the query nodes with the same evidence. On success
    // it holds the normalised posterior of the unobserved query nodes. Fails when the query is
    // empty, a node lacks its working CPD, a factor cannot be built, or the evidence has no
    // chance under the CPDs.
    //
    // Nodes that are not ancestors of a query or evidence node are left out: their factors
    // only sum to one.
    bool posterior(const BayesNet& net, std::span<const Variable> query, const Assignment& evidence,
                   Potential& table);
    // The same in the network with the nodes in intervened (each observed in evidence) set by
    // intervention: each is cut from its parents and its CPD is 1 at its set state, so it adds
    // no factor and does not reach its parents.
    bool posterior(const BayesNet& net, std::span<const Variable> query, const Assignment& evidence,
                   std::span<const ElementId> intervened, Potential& table);

  private:
    // A fresh factor slot; slots are reused across calls.
    std::size_t newFactor();

    std::vector<Potential> factors_;
    std::size_t used_ = 0;
    std::vector<bool> relevant_;  // by node id
    std::vector<bool> cut_;       // by node id: set by intervention
    std::vector<ElementId> stack_;
    std::vector<const Potential*> live_;
    std::vector<Variable> variables_;  // the free variables, ascending ids
    std::vector<VariableId> sumOut_;   // the free variables outside the query
    ScaledElimination elimination_;
};

// One-off form of Eliminator::posterior.
bool eliminationPosterior(const BayesNet& net, std::span<const Variable> query,
                          const Assignment& evidence, Potential& table);

}  // namespace quillmap
