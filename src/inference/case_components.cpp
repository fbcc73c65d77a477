/*
 * Answers exact-inference questions about one case at a time: the joint posterior of chosen
 * missing values and the log-likelihood of the known ones. Entering a case restricts the touched
 * CPDs to the evidence and splits the missing nodes into components that share no factor, so that
 * each can be solved on its own. Small components get a full joint table at once; larger ones get
 * a clique tree when first asked, with variable elimination as the last resort. A case must have
 * been entered successfully before anything is asked, and the next case reuses the same storage.
 */
#include "inference/case_components.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "inference/scaled_table.h"

namespace quillmap {

namespace {

// Rounds up, so that a size is not understated: 1000 cells are 8000 bytes, or 7.8125 KiB, and come
// out as "8 KiB".
std::string memoryText(std::uint64_t cells) {
    const double bytes = static_cast<double>(cells) * sizeof(double);
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double amount = bytes;
    std::size_t unit = 0;
    while (amount >= 1024.0 && unit + 1 < std::size(units)) {
        amount /= 1024.0;
        ++unit;
    }
    return std::to_string(static_cast<std::uint64_t>(std::ceil(amount))) + " " + units[unit];
}

}  // namespace

// The per-node lists are indexed directly by node id, so ids without a node keep a null entry in
// nodes_. The node pointers are taken once, here: the network's nodes must stay as they are while
// this object is in use.
CaseComponents::CaseComponents(const BayesNet& net, bool dropBarrenNodes,
                               std::uint64_t jointCells)
    : net_(net), dropBarrenNodes_(dropBarrenNodes),
      jointCells_(std::min(jointCells, kMaxAllocatedCells)) {
    const std::size_t slots = static_cast<std::size_t>(net.lastNodeId()) + 1;
    nodes_.assign(slots, nullptr);
    for (const BnNode* node : net.bnNodes()) {
        nodes_[node->id()] = node;
    }
    missing_.assign(slots, 0);
    intervened_.assign(slots, 0);
    dropped_.assign(slots, 0);
    parent_.assign(slots, 0);
    componentOf_.assign(slots, -1);
    droppedFactor_.assign(slots, 0);
    pendingChildren_.assign(slots, 0);
    mark_.assign(slots, 0);
    touchingMark_.assign(slots, 0);
}

void CaseComponents::newComponent() {
    if (componentCount_ == components_.size()) {
        components_.emplace_back();
    }
    // A component left from an earlier case keeps its lists' storage.
    Component& component = components_[componentCount_++];
    component.members.clear();
    component.factors.clear();
    component.cells = 0;
    component.joint = -1;
    component.logScale = 0.0;
    component.scaled = false;
    component.tree = -1;
    component.treeTried = false;
}

// Finds the representative of a missing node's group and halves the path on the way: with links 5
// -> 3 -> 1, root(5) points 5 straight at 1 and returns 1. enter resets the links of missing nodes
// only, so other ids must not be passed.
ElementId CaseComponents::root(ElementId id) {
    while (parent_[id] != id) {
        parent_[id] = parent_[parent_[id]];
        id = parent_[id];
    }
    return id;
}

void CaseComponents::join(ElementId a, ElementId b) {
    a = root(a);
    b = root(b);
    if (a != b) {
        // The smaller id becomes the root, so links lead downwards and cannot form a cycle:
        // joining 7 and 4 sets parent_[7] to 4.
        parent_[std::max(a, b)] = std::min(a, b);
    }
}

// The factor is the node's working CPD with the known states filled in, which leaves the family's
// missing members as free variables. evidence_ must be complete for the case by then.
bool CaseComponents::makeFactor(const BnNode& node, Potential& factor) {
    const Cpd* cpd = node.tables.workingCpd.get();
    return cpd != nullptr && restrict(*cpd, evidence_, factor);
}

// Nothing observed depends on a barren node, so summing it out of its CPD gives 1 and it can leave
// the components. In a chain A -> B -> C with all three missing, C is queued first, then B, then
// A; with C observed, B keeps a pending child and none is dropped.
void CaseComponents::markBarren() {
    // Leaves first: a missing node becomes barren when its last child that is not set by
    // intervention has become barren. An observed child keeps its parent out for good.
    barrenQueue_.clear();
    for (ElementId id : missingIds_) {
        std::uint32_t pending = 0;
        for (const GraphEdge* edge : nodes_[id]->outList()) {
            pending += intervened_[edge->to()->id()] == 0 ? 1 : 0;
        }
        pendingChildren_[id] = pending;
        if (pending == 0) {
            barrenQueue_.push_back(id);
        }
    }
    for (std::size_t at = 0; at < barrenQueue_.size(); ++at) {
        const ElementId id = barrenQueue_[at];
        dropped_[id] = 1;
        for (const GraphEdge* edge : nodes_[id]->inList()) {
            const ElementId parent = edge->from()->id();
            // The missing test must come first: the counter of an observed parent was not set for
            // this case.
            if (missing_[parent] != 0 && --pendingChildren_[parent] == 0) {
                barrenQueue_.push_back(parent);
            }
        }
    }
}

// Returns false so that a caller can return the call itself. A count that reached kSaturatedCells
// is only a lower bound, hence the "more than".
bool CaseComponents::tooLarge(std::uint64_t cells, std::size_t nodes) {
    const std::string size = cells >= kSaturatedCells
                                 ? "more than " + std::to_string(kSaturatedCells) + " cells"
                                 : std::to_string(cells) + " cells (" + memoryText(cells) + ")";
    failure_ = "exact inference is impossible for case " + std::to_string(caseIndex_ + 1) +
               ": " + std::to_string(nodes) +
               " of its missing values are joined through the network's families, and summing "
               "them out needs a table of " +
               size + ", beyond the limit of " + std::to_string(kMaxAllocatedCells) +
               " cells (" + memoryText(kMaxAllocatedCells) + ")";
    return false;
}

bool CaseComponents::enter(const CaseTable& cases, std::size_t caseIndex) {
    caseIndex_ = caseIndex;
    failure_.clear();
    evidence_.clear();
    missingIds_.clear();
    componentCount_ = 0;
    factorCount_ = 0;
    largeComponents_ = 0;
    treesUsed_ = 0;
    for (const BnNode* node : net_.bnNodes()) {
        const ElementId id = node->id();
        // Code 0 is a missing value, a negative code a state set by intervention, a positive one a
        // plain observation. Both kinds of known state go into the evidence.
        const StateCode code = cases.value(caseIndex, id);
        missing_[id] = code == 0 ? 1 : 0;
        intervened_[id] = code < 0 ? 1 : 0;
        dropped_[id] = 0;
        componentOf_[id] = -1;
        if (code == 0) {
            missingIds_.push_back(id);
            parent_[id] = id;
        } else {
            evidence_.set(id, stateIndexOf(code));
        }
    }
    // Has to wait for the loop above, because it reads intervened_ of children that may come later
    // in node order.
    if (dropBarrenNodes_) {
        markBarren();
    }
    const auto newFactor = [this]() -> Potential& {
        if (factorCount_ == factors_.size()) {
            factors_.emplace_back();
        }
        return factors_[factorCount_++];
    };
    componentFactors_.clear();
    // Only the families that hold a missing value change the posterior (the others are
    // constants): those of the missing nodes and of their children, found from the few missing
    // nodes rather than by testing every family, and taken in node order as before.
    const auto touch = [this](ElementId id) { touchingMark_[id] = 1; };
    for (ElementId id : missingIds_) {
        touch(id);
        for (const GraphEdge* edge : nodes_[id]->outList()) {
            touch(edge->to()->id());
        }
    }
    // In node order again: a pass over the marks costs less than sorting the list.
    touching_.clear();
    for (ElementId id = 0; id < touchingMark_.size(); ++id) {
        if (touchingMark_[id] != 0) {
            touchingMark_[id] = 0;
            touching_.push_back(id);
        }
    }
    for (ElementId id : touching_) {
        // A node set by intervention is cut from its parents: its CPD is 1 at the set state.
        if (intervened_[id] != 0) {
            continue;
        }
        const BnNode* node = nodes_[id];
        const std::size_t index = factorCount_;
        Potential& factor = newFactor();
        if (!makeFactor(*node, factor)) {
            return false;
        }
        // A barren node's factor would join parents that are otherwise independent, so it stays
        // out of the components and is kept by index for queries that include the node.
        if (dropped_[id] != 0) {
            droppedFactor_[id] = index;
            continue;
        }
        componentFactors_.push_back(index);
        const std::vector<VariableId>& free = factor.freeVars();
        // Missing variables that meet in one factor can depend on each other given the evidence.
        // An observed child with missing parents 4 and 7 gives a factor over {4, 7} and puts both
        // into one component.
        for (std::size_t i = 1; i < free.size(); ++i) {
            join(free[0], free[i]);
        }
    }
    for (ElementId id : missingIds_) {
        if (dropped_[id] != 0) {
            continue;
        }
        const ElementId r = root(id);
        // The root's entry tells whether the group has a component yet, even when another member
        // is reached before the root itself.
        if (componentOf_[r] < 0) {
            componentOf_[r] = static_cast<std::int64_t>(componentCount_);
            newComponent();
        }
        componentOf_[id] = componentOf_[r];
        components_[static_cast<std::size_t>(componentOf_[id])].members.push_back(id);
    }
    // The free variables of a factor were all joined above, so the first one names the component.
    // There is at least one, because a family is touched only for a missing member, and none is
    // barren, because a barren node's children are barren or set by intervention.
    for (std::size_t f : componentFactors_) {
        const VariableId first = factors_[f].freeVars().front();
        components_[static_cast<std::size_t>(componentOf_[first])].factors.push_back(f);
    }
    std::size_t joints = 0;
    for (Component& component : activeComponents()) {
        std::sort(component.members.begin(), component.members.end());
        scope_.clear();
        for (ElementId id : component.members) {
            scope_.push_back(nodes_[id]->variable());
        }
        component.cells = saturatedCellsOf(scope_);
        // A component over the limit keeps joint at -1 and is solved when a question first needs
        // it.
        if (component.cells > jointCells_) {
            ++largeComponents_;
            continue;
        }
        if (joints == joints_.size()) {
            joints_.emplace_back();
        }
        component.joint = static_cast<std::int64_t>(joints++);
        // buildJoint takes its scope from scope_, which must still hold this component's variables
        // in ascending order.
        if (!buildJoint(component)) {
            return false;
        }
    }
    return true;
}

bool CaseComponents::buildJoint(Component& component) {
    Potential& joint = joints_[static_cast<std::size_t>(component.joint)];
    if (!joint.build(scope_)) {
        return false;
    }
    component.logScale = 0.0;
    for (std::size_t f : component.factors) {
        if (!factors_[f].multiplyFreeInto(joint)) {
            return false;
        }
        // Rescaling after each factor keeps a long product from underflowing. The scales taken out
        // add up as logs: 0.5 and then 0.1 leave ln 0.05, the component's share of the evidence's
        // probability.
        component.logScale += normaliseWithScale(joint);
    }
    component.scaled = true;
    return true;
}

// Null when the component was over the joint limit or its table was taken. The table lives in
// storage that the next enter reuses.
const Potential* CaseComponents::componentJoint(std::size_t component) const {
    const std::int64_t joint = components_[component].joint;
    return joint < 0 ? nullptr : &joints_[static_cast<std::size_t>(joint)];
}

// Moves the table out and leaves an empty one for a later case to build in. Later marginals of
// this component come from the clique tree or elimination, while its logScale stays valid for
// logLikelihood.
bool CaseComponents::takeComponentJoint(std::size_t component, Potential& into) {
    std::int64_t& joint = components_[component].joint;
    if (joint < 0) {
        return false;
    }
    into = std::move(joints_[static_cast<std::size_t>(joint)]);
    joints_[static_cast<std::size_t>(joint)] = Potential();
    joint = -1;
    return true;
}

// Gives -1 for known, barren and out-of-range ids; the range test comes first because it guards
// the lookups after it.
std::int64_t CaseComponents::componentOf(ElementId id) const {
    return id < componentOf_.size() && missing_[id] != 0 && dropped_[id] == 0 ? componentOf_[id]
                                                                             : -1;
}

// The posterior of a node that is alone in its component, without a copy. Empty when other nodes
// share the component or it holds no joint; the span ends with the joint it views.
std::span<const double> CaseComponents::singletonJoint(ElementId id) const {
    const std::int64_t component = componentOf(id);
    if (component < 0) {
        return {};
    }
    const Component& c = components_[static_cast<std::size_t>(component)];
    if (c.members.size() != 1 || c.joint < 0) {
        return {};
    }
    return joints_[static_cast<std::size_t>(c.joint)].values();
}

bool CaseComponents::eliminate(const Component& component, std::span<const ElementId> keep,
                               Potential& out, double& logScale) {
    std::vector<const Potential*> live;
    for (std::size_t f : component.factors) {
        live.push_back(&factors_[f]);
    }
    std::vector<ElementId> remaining;
    for (ElementId id : component.members) {
        if (std::find(keep.begin(), keep.end(), id) == keep.end()) {
            remaining.push_back(id);
        }
    }
    return eliminateFactors(std::move(live), std::move(remaining), component.members.size(),
                            out, logScale);
}

// out must already be built over the variables that are kept, since what the elimination leaves is
// multiplied into it. involved serves only the failure message.
bool CaseComponents::eliminateFactors(std::vector<const Potential*> live,
                                      std::vector<ElementId> remaining, std::size_t involved,
                                      Potential& out, double& logScale) {
    logScale = 0.0;
    std::vector<Variable>& variables = eliminationVariables_;
    variables.clear();
    for (const Potential* f : live) {
        for (VariableId id : f->freeVars()) {
            variables.push_back(nodes_[id]->variable());
        }
    }
    // Factors share variables, so the list has repeats. Sorting brings them together for unique:
    // ids 5, 2, 7, 5 become 2, 5, 7.
    std::sort(variables.begin(), variables.end(),
              [](const Variable& a, const Variable& b) { return a.id < b.id; });
    variables.erase(std::unique(variables.begin(), variables.end(),
                                [](const Variable& a, const Variable& b) { return a.id == b.id; }),
                    variables.end());
    // Only an oversized clique leaves an explanation in failure_; the other failures return false
    // without one.
    switch (elimination_.plan(live, variables, remaining, kUnboundedCells)) {
        case ScaledElimination::Outcome::Built:
            break;
        case ScaledElimination::Outcome::CliqueTooLarge:
            return tooLarge(elimination_.largestClique(), involved);
        case ScaledElimination::Outcome::OverBudget:
        case ScaledElimination::Outcome::Failed:
            return false;
    }
    if (!elimination_.run(live, false) || !elimination_.multiplyRestInto(live, out)) {
        return false;
    }
    logScale = elimination_.logScale();
    return true;
}

bool CaseComponents::componentMarginal(std::int64_t component, std::span<const ElementId> keep,
                                       Potential& out) {
    std::vector<Variable> scope;
    for (ElementId k : keep) {
        scope.push_back(nodes_[k]->variable());
    }
    if (!out.build(scope)) {
        return false;
    }
    Component& c = components_[static_cast<std::size_t>(component)];
    if (c.joint >= 0) {
        return joints_[static_cast<std::size_t>(c.joint)].marginaliseInto(out);
    }
    // Calibrated cliques answer every question a clique holds for the price of about two
    // eliminations; a component is asked at least once per member's family.
    if (!c.treeTried) {
        // Set before the attempt, so that a tree that cannot be built is not tried again at each
        // query of this case.
        c.treeTried = true;
        if (treesUsed_ == trees_.size()) {
            trees_.emplace_back();
        }
        std::vector<const Potential*> factors;
        for (std::size_t f : c.factors) {
            factors.push_back(&factors_[f]);
        }
        scope.clear();
        for (ElementId id : c.members) {
            scope.push_back(nodes_[id]->variable());
        }
        EliminationTree& tree = trees_[treesUsed_];
        if (tree.build(factors, scope, kCliqueTreeCells) == EliminationTree::Outcome::Built) {
            // The slot is claimed only on success; after a failed build the next component uses
            // it.
            c.tree = static_cast<std::int64_t>(treesUsed_++);
            // The scale may be known already, from a joint taken since or from logLikelihood.
            if (!c.scaled) {
                c.logScale = tree.logScale();
                c.scaled = true;
            }
        }
    }
    if (c.tree >= 0 && trees_[static_cast<std::size_t>(c.tree)].marginal(keep, out)) {
        return true;
    }
    // Reached when there is no tree or it cannot give this marginal. The scale is dropped, because
    // posterior normalises its final table.
    double scale = 0.0;
    return eliminate(c, keep, out, scale);
}

// Groups ids by component and calls perComponent once per group: ids {2, 5, 9} in components 0, 1,
// 0 give (0, {2, 9}), then (1, {5}). The ids must be missing and not barren. The span views keep_,
// which the next group overwrites, so the callback must neither store it nor call
// forEachComponent.
template <typename PerComponent>
bool CaseComponents::forEachComponent(std::span<const ElementId> ids,
                                      PerComponent&& perComponent) {
    done_.clear();
    for (ElementId id : ids) {
        const std::int64_t c = componentOf_[id];
        if (std::find(done_.begin(), done_.end(), c) != done_.end()) {
            continue;
        }
        done_.push_back(c);
        keep_.clear();
        for (ElementId other : ids) {
            if (componentOf_[other] == c) {
                keep_.push_back(other);
            }
        }
        if (!perComponent(c, std::span<const ElementId>(keep_))) {
            return false;
        }
    }
    return true;
}

// Example: the query is {C} in A -> B -> C, where B and C are barren and A is missing but has
// another, observed child. B joins the barren list and A the boundary; A's marginal is multiplied
// with the CPDs of B and C, and A and B are summed out.
bool CaseComponents::barrenPosterior(std::span<const VariableId> free, Potential& table) {
    // A new epoch voids all marks without a pass over the list. Only when the counter wraps to 0
    // must they be erased, or old marks could match again.
    if (++markEpoch_ == 0) {
        std::fill(mark_.begin(), mark_.end(), 0);
        markEpoch_ = 1;
    }
    for (VariableId id : free) {
        mark_[id] = markEpoch_;
    }
    // The barren members, closed under barren parents, and the missing parents outside them
    // and outside the query, which the components give.
    std::vector<ElementId> barren;
    std::vector<ElementId> boundary;
    for (VariableId id : free) {
        if (dropped_[id] != 0) {
            barren.push_back(id);
        }
    }
    for (std::size_t at = 0; at < barren.size(); ++at) {
        for (const GraphEdge* edge : nodes_[barren[at]]->inList()) {
            const ElementId parent = edge->from()->id();
            if (missing_[parent] == 0 || mark_[parent] == markEpoch_) {
                continue;
            }
            mark_[parent] = markEpoch_;
            (dropped_[parent] != 0 ? barren : boundary).push_back(parent);
        }
    }
    // Boundary and query nodes are asked for together: two of them in one component may be
    // dependent and need their joint marginal, not two separate ones.
    std::vector<ElementId> fromComponents(boundary);
    for (VariableId id : free) {
        if (dropped_[id] == 0) {
            fromComponents.push_back(id);
        }
    }
    std::sort(fromComponents.begin(), fromComponents.end());
    // live holds the addresses of these tables. A deque leaves its elements in place when it grows
    // at the end, where a vector could move them.
    std::deque<Potential> marginals;
    std::vector<const Potential*> live;
    const bool marginalsMade = forEachComponent(
        fromComponents, [&](std::int64_t c, std::span<const ElementId> members) {
            live.push_back(&marginals.emplace_back());
            return componentMarginal(c, members, marginals.back());
        });
    if (!marginalsMade) {
        return false;
    }
    std::vector<ElementId> remaining(boundary);
    for (ElementId id : barren) {
        live.push_back(&factors_[droppedFactor_[id]]);
        if (std::find(free.begin(), free.end(), id) == free.end()) {
            remaining.push_back(id);
        }
    }
    scope_.clear();
    for (VariableId id : free) {
        scope_.push_back(nodes_[id]->variable());
    }
    std::sort(scope_.begin(), scope_.end(),
              [](const Variable& a, const Variable& b) { return a.id < b.id; });
    double scale = 0.0;
    const std::size_t involved = barren.size() + fromComponents.size();
    if (!marginal_.build(scope_) ||
        !eliminateFactors(std::move(live), std::move(remaining), involved, marginal_, scale) ||
        !marginal_.multiplyFreeInto(table)) {
        return false;
    }
    normaliseWithScale(table);
    return true;
}

// table comes built over the wanted variables, all of which must be missing in this case. Its old
// values are lost even when the answer is false.
bool CaseComponents::posterior(Potential& table) {
    table.fillOnes();
    const std::vector<VariableId>& free = table.freeVars();
    for (VariableId id : free) {
        if (id >= nodes_.size() || nodes_[id] == nullptr || missing_[id] == 0) {
            return false;
        }
    }
    // Barren members whose missing parents all lie in the query multiply their CPDs straight
    // in (a barren node's own family); otherwise their ancestry is summed out.
    for (VariableId id : free) {
        if (dropped_[id] == 0) {
            continue;
        }
        for (const GraphEdge* edge : nodes_[id]->inList()) {
            const ElementId parent = edge->from()->id();
            const bool inQuery = std::find(free.begin(), free.end(), parent) != free.end();
            if (missing_[parent] != 0 && !inQuery) {
                return barrenPosterior(free, table);
            }
        }
    }
    // Free variables ascend, so each component's members do too.
    queryIds_.clear();
    for (VariableId id : free) {
        if (dropped_[id] == 0) {
            queryIds_.push_back(id);
        }
    }
    // Components are independent given the evidence, so their marginals simply multiply.
    const bool marginalsTaken = forEachComponent(
        queryIds_, [&](std::int64_t c, std::span<const ElementId> members) {
            return componentMarginal(c, members, marginal_) && marginal_.multiplyFreeInto(table);
        });
    if (!marginalsTaken) {
        return false;
    }
    for (VariableId id : free) {
        if (dropped_[id] != 0 && !factors_[droppedFactor_[id]].multiplyFreeInto(table)) {
            return false;
        }
    }
    normaliseWithScale(table);
    return true;
}

// Sums the logs of the families without a missing member and the components' scales: CPD values
// 0.5 and 0.2 with a component scale of 0.3 give ln 0.03, about -3.51. Barren nodes sum to 1 and
// add nothing. When it returns false, value may hold a partial sum.
bool CaseComponents::logLikelihood(double& value) {
    value = 0.0;
    for (const BnNode* node : net_.bnNodes()) {
        const ElementId id = node->id();
        bool constant = missing_[id] == 0;
        for (const GraphEdge* edge : node->inList()) {
            constant = constant && missing_[edge->from()->id()] == 0;
        }
        const Cpd* cpd = node->tables.workingCpd.get();
        // Observed families of nodes not set by intervention, each a factor of P(evidence).
        if (!constant || cpd == nullptr) {
            continue;
        }
        if (intervened_[id] != 0) {
            continue;
        }
        const std::int64_t cell = cpd->encodeAssignment(evidence_);
        if (cell < 0) {
            return false;
        }
        // A CPD value of 0 makes the whole result minus infinity.
        value += std::log((*cpd)[static_cast<std::uint64_t>(cell)]);
    }
    for (Component& component : activeComponents()) {
        // A component with neither joint nor tree has no scale yet. Summing out all its members
        // into a scalar gives it, and storing it spares a second elimination in this case.
        if (!component.scaled) {
            Potential scalar;
            if (!scalar.build(std::span<const Variable>{}) ||
                !eliminate(component, {}, scalar, component.logScale)) {
                return false;
            }
            component.scaled = true;
        }
        value += component.logScale;
    }
    return true;
}

}  // namespace quillmap
