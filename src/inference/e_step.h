#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/progress.h"
#include "inference/case_components.h"
#include "model/bayes_net.h"

namespace quillmap {

// The expectation step of EM for one network, structure and data. A family observed in full in
// a case (the child not intervened on) adds 1 to its observed cell whatever the parameters, so
// those counts are taken once from the case columns; each iteration then adds, for the cases
// in which a family member is missing, the family's posterior from the components of the case's
// missing values (see CaseComponents), whose large components answer from calibrated cliques.
class EStep {
  public:
    explicit EStep(BayesNet& net) : net_(net) {}

    // Counts the parameter-free part and lists the (case, node) pairs that need posteriors.
    bool prepare();
    // Fills every node's expected counts under the current working CPDs; progress hears the
    // cases done (kEstimatingPhase). False on failure (failure() tells why when it is known)
    // and when cancelled.
    bool run(const ProgressSink& progress = {}, const Cancellation& cancel = neverCancelled());

    // Why run failed, worded for the user; empty when no specific reason is known.
    const std::string& failure() const { return failure_; }

    // Cases that need at least one posterior.
    std::size_t posteriorCaseCount() const { return cases_.size(); }

  private:
    BayesNet& net_;
    std::string failure_;
    std::vector<BnNode*> nodes_;
    std::vector<std::vector<Variable>> families_;  // per node: its familyList
    std::vector<FamilyTable> observed_;  // per node: counts of fully observed cases
    // The cases needing posteriors, ascending, with their nodes (indices into nodes_) in
    // nodeList_[offsets_[k] .. offsets_[k + 1]).
    std::vector<std::uint32_t> cases_;
    std::vector<std::size_t> offsets_;
    std::vector<std::uint32_t> nodeList_;

    // Where a family's expected counts keep each member's state: per node, its family's ids
    // and their strides in the counts table; empty when the table is laid out otherwise.
    struct CountLayout {
        std::vector<VariableId> ids;
        std::vector<std::uint64_t> strides;
    };
    // The posterior of a family with one missing member alone in its component is that
    // component's joint, normalised: added straight into the counts, the same sums in the same
    // order as the general path. False when the family is not such a one.
    bool addSingletonPosterior(std::size_t node);

    std::unique_ptr<CaseComponents> components_;
    Potential posterior_;
    std::vector<CountLayout> layouts_;  // per node
};

}  // namespace quillmap
