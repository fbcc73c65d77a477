#include "inference/variable_elimination.h"

#include <algorithm>

namespace quillmap {

std::size_t Eliminator::newFactor() {
    if (used_ == factors_.size()) {
        factors_.emplace_back();
        alive_.push_back(false);
    }
    alive_[used_] = true;
    return used_++;
}

void Eliminator::addToBuckets(std::size_t factor) {
    for (VariableId id : factors_[factor].freeVars()) {
        if (id < eliminating_.size() && eliminating_[id]) {
            buckets_[id].push_back(factor);
        }
    }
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
    eliminating_.assign(slots, false);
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
    if (buckets_.size() < slots) {
        buckets_.resize(slots);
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
        if (node == nullptr || relevant_[id]) {
            continue;
        }
        relevant_[id] = true;
        if (cut_[id]) {
            continue;
        }
        for (const GraphEdge* edge : node->inList()) {
            stack_.push_back(edge->from()->id());
        }
    }

    order_.clear();
    used_ = 0;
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
        if (!evidence.contains(id) && !inQuery) {
            eliminating_[id] = true;
            buckets_[id].clear();
            order_.push_back(id);
        }
    }
    for (const BnNode* node : net.bnNodes()) {
        // A cut node's CPD restricted to its set state is the constant 1.
        if (!relevant_[node->id()] || cut_[node->id()]) {
            continue;
        }
        const std::size_t f = newFactor();
        // The factor takes the CPD's scope first, which restrict requires of its target.
        if (!factors_[f].copyFrom(*node->tables.workingCpd) ||
            !restrict(*node->tables.workingCpd, evidence, factors_[f])) {
            return false;
        }
        addToBuckets(f);
    }

    // Static elimination order: smallest degree in the network graph first.
    const auto degree = [&](ElementId id) {
        const BnNode* node = net.findBnNode(id);
        std::size_t children = 0;
        for (const GraphEdge* edge : node->outList()) {
            children += cut_[edge->to()->id()] ? 0 : 1;
        }
        return node->inList().size() + children;
    };
    std::sort(order_.begin(), order_.end(), [&](ElementId a, ElementId b) {
        const std::size_t da = degree(a);
        const std::size_t db = degree(b);
        return da != db ? da < db : a < b;
    });

    for (const ElementId x : order_) {
        std::vector<std::size_t>& bucket = buckets_[x];
        eliminating_[x] = false;
        scope_.clear();
        for (std::size_t f : bucket) {
            if (!alive_[f]) {
                continue;
            }
            for (VariableId id : factors_[f].scope()) {
                scope_.push_back({id, 0});
            }
        }
        std::sort(scope_.begin(), scope_.end(),
                  [](const Variable& a, const Variable& b) { return a.id < b.id; });
        scope_.erase(std::unique(scope_.begin(), scope_.end(),
                                 [](const Variable& a, const Variable& b) { return a.id == b.id; }),
                     scope_.end());
        scope_.erase(std::remove_if(scope_.begin(), scope_.end(),
                                    [x](const Variable& v) { return v.id == x; }),
                     scope_.end());
        for (Variable& v : scope_) {
            v.stateCount = net.findBnNode(v.id)->stateCount();
        }
        const std::size_t result = newFactor();
        if (!factors_[result].build(scope_, evidence)) {
            return false;
        }
        // The product spans the bucket's variables with x fastest.
        scope_.push_back(net.findBnNode(x)->variable());
        if (!product_.build(scope_, evidence)) {
            return false;
        }
        for (std::size_t f : bucket) {
            if (!alive_[f]) {
                continue;
            }
            if (!factors_[f].multiplyInto(product_)) {
                return false;
            }
            alive_[f] = false;
        }
        bucket.clear();
        if (!product_.marginaliseInto(factors_[result])) {
            return false;
        }
        addToBuckets(result);
    }

    // What is left spans only query variables (or nothing: a constant, dropped).
    for (std::size_t f = 0; f < used_; ++f) {
        if (!alive_[f] || factors_[f].freeVars().empty()) {
            continue;
        }
        if (!factors_[f].multiplyFreeInto(table)) {
            return false;
        }
    }
    const double total = table.sum();
    for (double& v : table.values()) {
        v /= total;
    }
    return true;
}

bool eliminationPosterior(const BayesNet& net, std::span<const Variable> query,
                          const Assignment& evidence, Potential& table) {
    Eliminator eliminator;
    return eliminator.posterior(net, query, evidence, table);
}

}  // namespace quillmap
