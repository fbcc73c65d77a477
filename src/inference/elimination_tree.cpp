#include "inference/elimination_tree.h"

#include <algorithm>
#include <cmath>

#include "inference/scaled_table.h"

namespace quillmap {

EliminationTree::Outcome EliminationTree::build(std::span<const Potential* const> factors,
                                                std::span<const Variable> members,
                                                std::uint64_t cellBudget) {
    logScale_ = 0.0;
    std::vector<VariableId> everyMember;
    for (const Variable& v : members) {
        everyMember.push_back(v.id);
    }
    const Outcome planned = elimination_.plan(factors, members, everyMember, cellBudget);
    if (planned != Outcome::Built) {
        return planned;
    }
    // Up: the elimination itself, every product kept.
    if (!elimination_.run(factors, true)) {
        return Outcome::Failed;
    }
    logScale_ = elimination_.logScale();
    std::vector<ScaledElimination::Clique>& cliques = elimination_.cliques();
    // Down: a parent's calibrated posterior, summed to the separator and divided by the
    // message it got from the child, is everything the child has not seen yet.
    Potential down;
    for (std::size_t i = cliques.size(); i-- > 0;) {
        ScaledElimination::Clique& clique = cliques[i];
        if (clique.parent >= 0) {
            const ScaledElimination::Clique& parent = cliques[static_cast<std::size_t>(clique.parent)];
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
    const ScaledElimination::Clique* best = nullptr;
    for (const ScaledElimination::Clique& clique : elimination_.cliques()) {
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
