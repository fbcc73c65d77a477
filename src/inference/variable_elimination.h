#pragma once

#include <span>
#include <vector>

#include "model/bayes_net.h"
#include "tables/potential.h"

namespace quillmap {

// Posterior of a set of nodes given evidence, by variable elimination over the network's
// working CPDs. An Eliminator keeps its factor tables between calls, so that a caller running
// one elimination per data case allocates nothing once the tables have grown to size.
class Eliminator {
  public:
    // table must be built by the caller over the query nodes with the same evidence. On success
    // it holds the normalised posterior of the unobserved query nodes. Fails when the query is
    // empty, a node lacks its working CPD, or a factor cannot be built.
    //
    // Nodes that are not ancestors of a query or evidence node are left out: their factors
    // only sum to one. Nodes are eliminated in the order of their degree in the network graph
    // (parents plus children, ties by id).
    bool posterior(const BayesNet& net, std::span<const Variable> query, const Assignment& evidence,
                   Potential& table);
    // The same in the network with the nodes in intervened (each observed in evidence) set by
    // intervention: each is cut from its parents and its CPD is 1 at its set state, so it adds
    // no factor, does not reach its parents, and does not count in their degree.
    bool posterior(const BayesNet& net, std::span<const Variable> query, const Assignment& evidence,
                   std::span<const ElementId> intervened, Potential& table);

  private:
    // A fresh factor slot; slots are reused across calls.
    std::size_t newFactor();
    void addToBuckets(std::size_t factor);

    std::vector<Potential> factors_;
    std::vector<bool> alive_;
    std::size_t used_ = 0;
    std::vector<std::vector<std::size_t>> buckets_;  // by node id: factors over that variable
    std::vector<bool> eliminating_;                  // by node id
    std::vector<bool> relevant_;                     // by node id
    std::vector<bool> cut_;                          // by node id: set by intervention
    std::vector<ElementId> order_;
    std::vector<ElementId> stack_;
    std::vector<Variable> scope_;
    Potential product_;
};

// One-off form of Eliminator::posterior.
bool eliminationPosterior(const BayesNet& net, std::span<const Variable> query,
                          const Assignment& evidence, Potential& table);

}  // namespace quillmap
