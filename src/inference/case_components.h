#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inference/elimination_tree.h"
#include "inference/scaled_elimination.h"
#include "model/bayes_net.h"
#include "tables/potential.h"

namespace quillmap {

// Exact inference for one data case that scales with what the case misses, not with the
// network's treewidth. Entering a case absorbs its evidence into every node's working CPD
// (a node set by intervention is observed and its CPD is cut), drops the barren nodes, and
// splits the other missing nodes into components: two missing nodes are joined when some family
// holds both. A barren node is a missing node whose children are all barren or set by
// intervention; summed out children first, every barren CPD sums to one, so barren nodes
// neither join their parents nor change the other nodes' posterior. A posterior that holds
// barren nodes multiplies their CPDs back in over the component marginals of their parents.
// Members of different components are independent given the case. A small component's joint
// posterior is kept as one table; a larger one is summed out by elimination over only the
// families that touch it, once: its calibrated cliques then answer every posterior that one
// clique holds. Every table made is normalised as it is made and its scale carried as a
// logarithm, so that long chains neither underflow nor overflow.
class CaseComponents {
  public:
    // Largest component joint kept as one table, in cells. Every family of a component is
    // summed out of its joint, a pass over all of it each; beyond a few members the calibrated
    // cliques cost less (EM on learned 1 000- and 2 000-gene structures ran 2 to 3 times
    // faster with 2^12 than with 2^16).
    static constexpr std::uint64_t kDefaultJointCells = std::uint64_t{1} << 12;
    // Most cells of calibrated cliques kept for one large component (128 MiB); beyond, every
    // posterior is summed out on its own.
    static constexpr std::uint64_t kCliqueTreeCells = std::uint64_t{1} << 24;

    // Without dropBarrenNodes every missing node is in a component (a structure search reads
    // the components' joints directly).
    CaseComponents(const BayesNet& net, bool dropBarrenNodes,
                   std::uint64_t jointCells = kDefaultJointCells);

    // Enters a case. False on failure: failure() tells why when a table would pass the
    // allocation cap.
    bool enter(const CaseTable& cases, std::size_t caseIndex);

    // The case's evidence: its observed and intervened values.
    const Assignment& evidence() const { return evidence_; }

    // table is built by the caller over some nodes with evidence(); fills it with the
    // normalised posterior of its free (missing) variables.
    bool posterior(Potential& table);

    // ln P(observed values | interventions) of the case under the working CPDs.
    bool logLikelihood(double& value);

    // Whether some component of the case was too large to keep as one table.
    bool hasLargeComponent() const { return largeComponents_ > 0; }
    std::size_t componentCount() const { return componentCount_; }
    std::size_t missingCount() const { return missingIds_.size(); }
    const std::vector<ElementId>& componentMembers(std::size_t component) const {
        return components_[component].members;
    }
    // The joint posterior of a component kept as one table (members ascending), or null.
    const Potential* componentJoint(std::size_t component) const;
    // Moves the joint out (componentJoint is null afterwards); false when there is none.
    bool takeComponentJoint(std::size_t component, Potential& into);
    // Whether a missing node of the case was dropped as barren.
    bool isBarren(ElementId id) const { return id < dropped_.size() && dropped_[id] != 0; }
    // The component of a missing node, or -1 (observed, or dropped).
    std::int64_t componentOf(ElementId id) const;
    // The joint posterior of a missing node alone in its component and kept as one table,
    // normalised as it was built; empty otherwise.
    std::span<const double> singletonJoint(ElementId id) const;

    // Why the last call failed, for the user; empty when no specific reason is known.
    const std::string& failure() const { return failure_; }

  private:
    struct Component {
        std::vector<ElementId> members;       // ascending
        std::vector<std::size_t> factors;     // indices into factors_
        std::uint64_t cells = 0;              // joint cell count, saturated above the cap
        std::int64_t joint = -1;              // index into joints_, or -1
        double logScale = 0.0;                // ln of the joint's normaliser, once known
        bool scaled = false;
        std::int64_t tree = -1;               // index into trees_, or -1
        bool treeTried = false;
    };

    // Appends an empty component, reusing one left from an earlier case.
    void newComponent();
    std::span<Component> activeComponents() { return {components_.data(), componentCount_}; }
    ElementId root(ElementId id);
    void join(ElementId a, ElementId b);
    bool makeFactor(const BnNode& node, Potential& factor);
    // Marks the missing nodes whose children are all barren or set by intervention.
    void markBarren();
    bool buildJoint(Component& component);
    // Sums every member of the component outside keep out of the product of its factors;
    // out (built over keep, no evidence) receives the normalised result, logScale its scale.
    bool eliminate(const Component& component, std::span<const ElementId> keep, Potential& out,
                   double& logScale);
    // Sums the variables of remaining out of the product of live (ScaledElimination's order,
    // ties to the first in remaining); out (built over the other free variables, no evidence)
    // receives the normalised result. involved counts the missing values taking part, for the
    // failure message.
    bool eliminateFactors(std::vector<const Potential*> live, std::vector<ElementId> remaining,
                          std::size_t involved, Potential& out, double& logScale);
    // The normalised posterior of the members keep (ascending) of one component into out,
    // which this builds.
    bool componentMarginal(std::int64_t component, std::span<const ElementId> keep,
                           Potential& out);
    // Calls perComponent(component, members) for every component that ids (ascending, none
    // barren) touch, with the ids in it; false as soon as a call is.
    template <typename PerComponent>
    bool forEachComponent(std::span<const ElementId> ids, PerComponent&& perComponent);
    // A posterior over free variables some of whose barren members have parents outside
    // them: their barren ancestors and the components of their other missing parents are
    // summed out.
    bool barrenPosterior(std::span<const VariableId> free, Potential& table);
    bool tooLarge(std::uint64_t cells, std::size_t nodes);

    const BayesNet& net_;
    bool dropBarrenNodes_;
    std::uint64_t jointCells_;
    std::size_t caseIndex_ = 0;

    // By node id.
    std::vector<const BnNode*> nodes_;
    std::vector<std::uint8_t> missing_;
    std::vector<std::uint8_t> intervened_;
    std::vector<std::uint8_t> dropped_;
    std::vector<ElementId> parent_;  // union-find
    std::vector<std::int64_t> componentOf_;

    Assignment evidence_;
    std::vector<ElementId> missingIds_;
    std::vector<Potential> factors_;
    std::size_t factorCount_ = 0;
    std::vector<std::size_t> droppedFactor_;  // by node id: factor of a barren node
    std::vector<std::uint32_t> pendingChildren_;  // by node id: children not yet barren
    std::vector<ElementId> barrenQueue_;
    std::vector<std::uint32_t> mark_;  // by node id: == markEpoch_ when in the set being built
    std::vector<ElementId> touching_;  // the nodes whose family holds a missing value, ascending
    std::vector<std::uint8_t> touchingMark_;  // by node id: 1 while touching_ is being made
    std::uint32_t markEpoch_ = 0;
    // The case's components are the first componentCount_; the rest are kept for reuse.
    std::vector<Component> components_;
    std::size_t componentCount_ = 0;
    std::vector<std::size_t> componentFactors_;
    std::vector<Potential> joints_;
    std::vector<EliminationTree> trees_;
    std::size_t treesUsed_ = 0;
    std::size_t largeComponents_ = 0;
    std::string failure_;

    std::vector<Variable> scope_;
    ScaledElimination elimination_;
    std::vector<Variable> eliminationVariables_;
    Potential marginal_;
    std::vector<ElementId> keep_;
    std::vector<std::int64_t> done_;
    std::vector<ElementId> queryIds_;
};

}  // namespace quillmap
