/*
 * Computes a posterior by picking the nodes that matter, turning their CPDs into factors and
 * handing those to the elimination kernel. The overload with intervened nodes does the work, and
 * the shorter forms end up in it. It marks nodes from the query and evidence upwards, restricts
 * the marked CPDs, then lets the kernel plan, run and multiply the rest into the caller's table.
 * The member vectors are scratch state that a call overwrites, so one Eliminator must not run two
 * calls at once.
 */
#include "inference/variable_elimination.h"

#include <algorithm>
#include <cmath>

#include "tables/saturated_cells.h"

namespace quillmap {

// Returns an index, not a reference, because growing factors_ may move its elements. A reused slot
// still holds its table from an earlier call.
std::size_t Eliminator::newFactor() {
    if (used_ == factors_.size()) {
        factors_.emplace_back();
    }
    return used_++;
}

bool Eliminator::posterior(const BayesNet& net, std::span<const Variable> query,
                           const Assignment& evidence, Potential& table) {
    return posterior(net, query, evidence, {}, table);
}

bool Eliminator::posterior(const BayesNet& net, std::span<const Variable> query,
                           const Assignment& evidence, std::span<const ElementId> intervened,
                           Potential& table) {
    if (query.empty()) {
        return false;
    }
    table.fillOnes();
    bool anyQuery = false;
    for (const Variable& v : query) {
        anyQuery = anyQuery || !evidence.contains(v.id);
    }
    if (!anyQuery) {
        table.fillZeros();
        return table.set(0, 1.0);
    }

    const std::size_t slots = static_cast<std::size_t>(net.lastNodeId()) + 1;
    relevant_.assign(slots, false);
    cut_.assign(slots, false);
    for (ElementId id : intervened) {
        const BnNode* node = net.findBnNode(id);
        const std::int32_t state = evidence.get(id);
        if (node == nullptr || state < 0 ||
            static_cast<std::uint32_t>(state) >= node->stateCount()) {
            return false;
        }
        cut_[id] = true;
    }
    // The ancestors of the query and evidence nodes; every other node sums out to one.
    stack_.clear();
    for (const Variable& v : query) {
        stack_.push_back(v.id);
    }
    for (VariableId id : evidence.ids()) {
        stack_.push_back(id);
    }
    while (!stack_.empty()) {
        const ElementId id = stack_.back();
        stack_.pop_back();
        const BnNode* node = net.findBnNode(id);
        // The null test guards relevant_, which has slots only up to the last node id; the second
        // test keeps shared ancestors from being walked twice.
        if (node == nullptr || relevant_[id]) {
            continue;
        }
        relevant_[id] = true;
        // In a -> b -> c with c queried and b cut, b is marked but a is not, unless another path
        // reaches it.
        if (cut_[id]) {
            continue;
        }
        for (const GraphEdge* edge : node->inList()) {
            stack_.push_back(edge->from()->id());
        }
    }

    // Every relevant node but a cut one gives its CPD restricted to the evidence; a cut node's
    // CPD at its set state is the constant 1.
    used_ = 0;
    live_.clear();
    variables_.clear();
    sumOut_.clear();
    for (const BnNode* node : net.bnNodes()) {
        const ElementId id = node->id();
        if (!relevant_[id]) {
            continue;
        }
        if (!node->tables.workingCpd) {
            return false;
        }
        const bool inQuery =
            std::any_of(query.begin(), query.end(), [id](const Variable& v) { return v.id == id; });
        // Observed nodes go in neither list, as restrict fixes their state; a free query node goes
        // only in variables_, so it survives the elimination.
        if (!evidence.contains(id)) {
            variables_.push_back(node->variable());
            if (!inQuery) {
                sumOut_.push_back(id);
            }
        }
        if (cut_[id]) {
            continue;
        }
        const std::size_t f = newFactor();
        if (!restrict(*node->tables.workingCpd, evidence, factors_[f])) {
            return false;
        }
    }
    // Pointers are taken only now that newFactor will not grow the vector again and leave them
    // dangling.
    for (std::size_t f = 0; f < used_; ++f) {
        live_.push_back(&factors_[f]);
    }
    const auto byId = [](const Variable& a, const Variable& b) { return a.id < b.id; };
    std::sort(variables_.begin(), variables_.end(), byId);
    std::sort(sumOut_.begin(), sumOut_.end());
    // The chain keeps the order plan, run, multiply and stops at the first failure.
    if (elimination_.plan(live_, variables_, sumOut_, kUnboundedCells) !=
            ScaledElimination::Outcome::Built ||
        !elimination_.run(live_, false) || !elimination_.multiplyRestInto(live_, table)) {
        return false;
    }
    // Evidence the network gives no chance leaves nothing to normalise: no posterior.
    return std::isfinite(elimination_.logScale());
}

bool eliminationPosterior(const BayesNet& net, std::span<const Variable> query,
                          const Assignment& evidence, Potential& table) {
    Eliminator eliminator;
    return eliminator.posterior(net, query, evidence, table);
}

}  // namespace quillmap
