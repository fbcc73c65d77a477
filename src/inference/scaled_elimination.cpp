/*
 * Eliminates variables greedily in two phases: plan works on variable lists alone and records
 * which factors and earlier messages each clique multiplies, then run does the arithmetic in that
 * order. multiplyRestInto comes last and gathers what no clique used. The phases share the clique
 * list, the leftover lists and the log scale, which plan clears and the other two add to. Factors
 * are remembered by index, so all three calls need the same factors in the same order.
 */
#include "inference/scaled_elimination.h"

#include <algorithm>

#include "inference/scaled_table.h"

namespace quillmap {

namespace {

// A factor or a message still to be multiplied in, with its variables (positions in the
// variable list).
struct LiveItem {
    std::vector<std::uint32_t> variables;  // ascending
    // One of factor and clique holds an index and the other stays -1; factor >= 0 tells them
    // apart.
    std::int64_t factor = -1;
    std::int64_t clique = -1;
    // Cleared once a clique has consumed the item. The entry itself stays, so that the indices in
    // itemsOf remain valid.
    bool alive = true;
};

}  // namespace

ScaledElimination::Outcome ScaledElimination::plan(std::span<const Potential* const> factors,
                                                   std::span<const Variable> variables,
                                                   std::span<const VariableId> sumOut,
                                                   std::uint64_t cellBudget) {
    cliques_.clear();
    restFactors_.clear();
    restMessages_.clear();
    largestClique_ = 0;
    logScale_ = 0.0;
    // Binary search, so variables must be sorted by ascending id; -1 means the id is not listed.
    const auto positionOf = [&](VariableId id) -> std::int64_t {
        const auto it = std::lower_bound(
            variables.begin(), variables.end(), id,
            [](const Variable& v, VariableId wanted) { return v.id < wanted; });
        return it != variables.end() && it->id == id ? it - variables.begin() : -1;
    };

    // A variable's product table is measured again only when a clique it belongs to was made.
    std::vector<LiveItem> items;
    std::vector<std::vector<std::size_t>> itemsOf(variables.size());
    for (std::size_t f = 0; f < factors.size(); ++f) {
        LiveItem& item = items.emplace_back();
        item.factor = static_cast<std::int64_t>(f);
        for (VariableId id : factors[f]->freeVars()) {
            const std::int64_t at = positionOf(id);
            if (at < 0) {
                return Outcome::Failed;
            }
            item.variables.push_back(static_cast<std::uint32_t>(at));
            itemsOf[static_cast<std::size_t>(at)].push_back(items.size() - 1);
        }
    }
    std::vector<std::uint32_t> candidates;  // positions of sumOut, in its order
    for (VariableId id : sumOut) {
        const std::int64_t at = positionOf(id);
        if (at < 0) {
            return Outcome::Failed;
        }
        candidates.push_back(static_cast<std::uint32_t>(at));
    }
    std::vector<std::uint8_t> eliminated(variables.size(), 0);
    std::vector<std::uint64_t> score(variables.size(), 0);
    std::vector<std::uint32_t> scope;
    std::vector<Variable> scopeVariables;
    // Collects the variables of x's product table from the live items that mention x, and returns
    // its cell count. It leaves the result in scope and scopeVariables, which the elimination step
    // reads afterwards.
    const auto scopeOf = [&](std::uint32_t x) {
        scope.clear();
        for (std::size_t i : itemsOf[x]) {
            if (items[i].alive) {
                scope.insert(scope.end(), items[i].variables.begin(), items[i].variables.end());
            }
        }
        // Added even when no live item mentions x, so that such a variable still gets a clique of
        // its own.
        scope.push_back(x);
        std::sort(scope.begin(), scope.end());
        scope.erase(std::unique(scope.begin(), scope.end()), scope.end());
        scopeVariables.clear();
        for (std::uint32_t at : scope) {
            scopeVariables.push_back(variables[at]);
        }
        return saturatedCellsOf(scopeVariables);
    };
    for (std::uint32_t x : candidates) {
        score[x] = scopeOf(x);
    }
    std::uint64_t totalCells = 0;
    // Example with two states each, factors over A, AB and BC, summing out A and B: A scores 4 and
    // B 8, so A goes first and leaves a message over B. B then scores 4 and its clique takes
    // factor BC and that message. The total is 8 cells, and the message over C is left for the
    // rest.
    for (std::size_t step = 0; step < candidates.size(); ++step) {
        std::int64_t best = -1;
        for (std::uint32_t x : candidates) {
            // The strict comparison keeps the earlier candidate on a tie: scores 8, 6, 6 pick the
            // second.
            const bool better = best < 0 || score[x] < score[static_cast<std::size_t>(best)];
            if (eliminated[x] == 0 && better) {
                best = x;
            }
        }
        const auto x = static_cast<std::uint32_t>(best);
        // Measured again although the score is current, because scope and scopeVariables still
        // describe whichever variable was measured last.
        const std::uint64_t cells = scopeOf(x);
        if (cells > kMaxAllocatedCells) {
            largestClique_ = cells;
            cliques_.clear();
            return Outcome::CliqueTooLarge;
        }
        totalCells += cells;
        // Only the product tables count towards the budget, not the messages; a total equal to the
        // budget passes.
        if (totalCells > cellBudget) {
            cliques_.clear();
            return Outcome::OverBudget;
        }
        eliminated[x] = 1;
        const std::size_t index = cliques_.size();
        Clique& clique = cliques_.emplace_back();
        clique.variables = scopeVariables;
        LiveItem message;
        message.clique = static_cast<std::int64_t>(index);
        for (std::uint32_t at : scope) {
            if (at != x) {
                clique.separator.push_back(variables[at]);
                message.variables.push_back(at);
            }
        }
        for (std::size_t i : itemsOf[x]) {
            LiveItem& item = items[i];
            if (!item.alive) {
                continue;
            }
            // The item is now part of this clique's message; left alive, it would be multiplied in
            // twice.
            item.alive = false;
            if (item.factor >= 0) {
                clique.factors.push_back(static_cast<std::size_t>(item.factor));
            } else {
                clique.children.push_back(static_cast<std::size_t>(item.clique));
                // A child was made in an earlier step, so its index is below its parent's. run
                // relies on this when it walks the cliques from first to last.
                cliques_[static_cast<std::size_t>(item.clique)].parent =
                    static_cast<std::int64_t>(index);
            }
        }
        // A message over nothing is a constant: no clique consumes it, the rest keeps it.
        items.push_back(std::move(message));
        for (std::uint32_t at : items.back().variables) {
            itemsOf[at].push_back(items.size() - 1);
        }
        // Only variables that shared an item with x can have a different product table now, and
        // those are exactly the separator. The other scores remain valid.
        for (const Variable& v : cliques_[index].separator) {
            const auto at = static_cast<std::uint32_t>(positionOf(v.id));
            score[at] = scopeOf(at);
        }
    }
    // Input factors were queued before any message, so this order is kept in the rest. What is
    // still alive mentions no eliminated variable.
    for (const LiveItem& item : items) {
        if (!item.alive) {
            continue;
        }
        if (item.factor >= 0) {
            restFactors_.push_back(static_cast<std::size_t>(item.factor));
        } else {
            restMessages_.push_back(static_cast<std::size_t>(item.clique));
        }
    }
    return Outcome::Built;
}

bool ScaledElimination::run(std::span<const Potential* const> factors, bool keepProducts) {
    // Each clique multiplies its factors and its children's messages, and sums its own
    // variable out for its parent. The messages' normalisers make up the total.
    for (Clique& clique : cliques_) {
        // Without keepProducts the shared table is overwritten by the next clique, which is fine
        // once the message has been summed from it. Messages stay in their cliques because a later
        // one reads them.
        Potential& product = keepProducts ? clique.belief : product_;
        if (!product.build(clique.variables) || !clique.message.build(clique.separator)) {
            return false;
        }
        for (std::size_t f : clique.factors) {
            if (!factors[f]->multiplyFreeInto(product)) {
                return false;
            }
        }
        for (std::size_t child : clique.children) {
            if (!cliques_[child].message.multiplyFreeInto(product)) {
                return false;
            }
        }
        if (!product.marginaliseInto(clique.message)) {
            return false;
        }
        // Parents multiply the scaled message, so the divisor has to be kept here. A message of
        // zeros adds -infinity and does not stop the run.
        logScale_ += normaliseWithScale(clique.message);
    }
    return true;
}

bool ScaledElimination::multiplyRestInto(std::span<const Potential* const> factors,
                                         Potential& out) {
    out.fillOnes();
    for (std::size_t f : restFactors_) {
        if (!factors[f]->multiplyFreeInto(out)) {
            return false;
        }
    }
    for (std::size_t c : restMessages_) {
        if (!cliques_[c].message.multiplyFreeInto(out)) {
            return false;
        }
    }
    // Completes the logarithm: message sums of 0.5 and 0.2 and a sum of 0.3 here give ln 0.03.
    logScale_ += normaliseWithScale(out);
    return true;
}

}  // namespace quillmap
