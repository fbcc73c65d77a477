#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "inference/interventions.h"
#include "inference/junction_tree.h"
#include "inference/variable_elimination.h"
#include "model/bayes_net.h"

namespace quillmap {

// The expectation step of EM for one network, structure and data. A family observed in full in
// a case (the child not intervened on) adds 1 to its observed cell whatever the parameters, so
// those counts are taken once from the case columns; each iteration then adds, for the cases
// in which a family member is missing, the family's posterior: from the junction tree, or by
// elimination in an interventional copy when the case intervenes.
class EStep {
  public:
    EStep(BayesNet& net, JunctionTree& tree) : net_(net), tree_(tree) {}

    // Counts the parameter-free part and lists the (case, node) pairs that need posteriors.
    bool prepare();
    // Fills every node's expected counts under the current working CPDs; the tree must hold
    // them (loadParameters).
    bool run();

    // Cases that need at least one posterior.
    std::size_t posteriorCaseCount() const { return cases_.size(); }

  private:
    bool addInterventionalPosteriors(std::size_t entry, std::unique_ptr<BayesNet>& copy);

    BayesNet& net_;
    JunctionTree& tree_;
    std::vector<BnNode*> nodes_;
    std::vector<FamilyTable> observed_;  // per node: counts of fully observed cases
    // The cases needing posteriors, ascending, with their nodes (indices into nodes_) in
    // nodeList_[offsets_[k] .. offsets_[k + 1]).
    std::vector<std::uint32_t> cases_;
    std::vector<std::size_t> offsets_;
    std::vector<std::uint32_t> nodeList_;
    std::vector<bool> intervened_;
    std::vector<bool> componentMask_;

    Eliminator eliminator_;
    Potential posterior_;
    Assignment evidence_;
    InterventionRecord record_;
};

}  // namespace quillmap
