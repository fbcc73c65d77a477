#include "inference/elimination_tree.h"

#include <algorithm>
#include <cmath>

#include "inference/scaled_table.h"

namespace quillmap {

namespace {

// A factor or a message still to be multiplied in, with its variables (positions in members).
struct LiveItem {
    std::vector<std::uint32_t> variables;  // ascending
    std::int64_t factor = -1;
    std::int64_t clique = -1;
    bool alive = true;
};

}  // namespace

EliminationTree::Outcome EliminationTree::build(std::span<const Potential* const> factors,
                                                std::span<const Variable> members,
                                                std::uint64_t cellBudget) {
    cliques_.clear();
    largestClique_ = 0;
    logScale_ = 0.0;
    const auto positionOf = [&](VariableId id) -> std::int64_t {
        const auto it = std::lower_bound(
            members.begin(), members.end(), id,
            [](const Variable& v, VariableId wanted) { return v.id < wanted; });
        return it != members.end() && it->id == id ? it - members.begin() : -1;
    };

    // The symbolic pass: which variable goes when, and what each clique holds. A variable's
    // product table is re-measured only when a clique it belongs to was made.
    std::vector<LiveItem> items;
    std::vector<std::vector<std::size_t>> itemsOf(members.size());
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
    std::vector<std::uint8_t> eliminated(members.size(), 0);
    std::vector<std::uint64_t> score(members.size(), 0);
    std::vector<std::uint32_t> scope;
    std::vector<Variable> scopeVariables;
    const auto scopeOf = [&](std::uint32_t x) {
        scope.clear();
        for (std::size_t i : itemsOf[x]) {
            if (items[i].alive) {
                scope.insert(scope.end(), items[i].variables.begin(), items[i].variables.end());
            }
        }
        scope.push_back(x);
        std::sort(scope.begin(), scope.end());
        scope.erase(std::unique(scope.begin(), scope.end()), scope.end());
        scopeVariables.clear();
        for (std::uint32_t at : scope) {
            scopeVariables.push_back(members[at]);
        }
        return saturatedCellsOf(scopeVariables);
    };
    for (std::uint32_t x = 0; x < members.size(); ++x) {
        score[x] = scopeOf(x);
    }
    std::uint64_t totalCells = 0;
    for (std::size_t step = 0; step < members.size(); ++step) {
        std::int64_t best = -1;
        for (std::uint32_t x = 0; x < members.size(); ++x) {
            const bool better = best < 0 || score[x] < score[static_cast<std::size_t>(best)];
            if (eliminated[x] == 0 && better) {
                best = x;
            }
        }
        const auto x = static_cast<std::uint32_t>(best);
        const std::uint64_t cells = scopeOf(x);
        if (cells > kMaxAllocatedCells) {
            largestClique_ = cells;
            cliques_.clear();
            return Outcome::CliqueTooLarge;
        }
        totalCells += cells;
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
                clique.separator.push_back(members[at]);
                message.variables.push_back(at);
            }
        }
        for (std::size_t i : itemsOf[x]) {
            LiveItem& item = items[i];
            if (!item.alive) {
                continue;
            }
            item.alive = false;
            if (item.factor >= 0) {
                clique.factors.push_back(static_cast<std::size_t>(item.factor));
            } else {
                clique.children.push_back(static_cast<std::size_t>(item.clique));
                cliques_[static_cast<std::size_t>(item.clique)].parent =
                    static_cast<std::int64_t>(index);
            }
        }
        if (!message.variables.empty()) {
            items.push_back(std::move(message));
            for (std::uint32_t at : items.back().variables) {
                itemsOf[at].push_back(items.size() - 1);
            }
        }
        for (const Variable& v : cliques_[index].separator) {
            const auto at = static_cast<std::uint32_t>(positionOf(v.id));
            score[at] = scopeOf(at);
        }
    }

    // Up: each clique multiplies its factors and its children's messages, and sums its own
    // variable out for its parent. The messages' normalisers make up the total.
    for (Clique& clique : cliques_) {
        if (!clique.belief.build(clique.variables) || !clique.message.build(clique.separator)) {
            return Outcome::Failed;
        }
        for (std::size_t f : clique.factors) {
            if (!factors[f]->multiplyFreeInto(clique.belief)) {
                return Outcome::Failed;
            }
        }
        for (std::size_t child : clique.children) {
            if (!cliques_[child].message.multiplyFreeInto(clique.belief)) {
                return Outcome::Failed;
            }
        }
        if (!clique.belief.marginaliseInto(clique.message)) {
            return Outcome::Failed;
        }
        logScale_ += normaliseWithScale(clique.message);
    }
    // Down: a parent's calibrated posterior, summed to the separator and divided by the
    // message it got from the child, is everything the child has not seen yet.
    Potential down;
    for (std::size_t i = cliques_.size(); i-- > 0;) {
        Clique& clique = cliques_[i];
        if (clique.parent >= 0) {
            const Clique& parent = cliques_[static_cast<std::size_t>(clique.parent)];
            if (!down.build(clique.separator) || !parent.belief.marginaliseInto(down)) {
                return Outcome::Failed;
            }
            const std::span<const double> sent = clique.message.values();
            std::span<double> values = down.values();
            for (std::size_t k = 0; k < values.size(); ++k) {
                values[k] = sent[k] > 0.0 ? values[k] / sent[k] : 0.0;
            }
            if (!down.multiplyFreeInto(clique.belief)) {
                return Outcome::Failed;
            }
        }
        normaliseWithScale(clique.belief);
    }
    return Outcome::Built;
}

bool EliminationTree::marginal(std::span<const VariableId> keep, Potential& out) const {
    const Clique* best = nullptr;
    for (const Clique& clique : cliques_) {
        if (best != nullptr && clique.belief.cellCount() >= best->belief.cellCount()) {
            continue;
        }
        // Both lists ascend by id.
        std::size_t at = 0;
        for (const Variable& v : clique.variables) {
            if (at < keep.size() && v.id == keep[at]) {
                ++at;
            }
        }
        if (at == keep.size()) {
            best = &clique;
        }
    }
    if (best == nullptr) {
        return false;
    }
    std::vector<Variable> variables;
    for (VariableId id : keep) {
        const auto it = std::find_if(best->variables.begin(), best->variables.end(),
                                     [id](const Variable& v) { return v.id == id; });
        variables.push_back(*it);
    }
    if (!out.build(variables) || !best->belief.marginaliseInto(out)) {
        return false;
    }
    normaliseWithScale(out);
    return true;
}

}  // namespace quillmap
