#include "inference/elimination_tree.h"

#include <algorithm>
#include <cmath>

#include "inference/scaled_table.h"

namespace quillmap {

namespace {

bool byId(const Variable& a, const Variable& b) { return a.id < b.id; }

// Clique variables ascend by id.
bool inClique(const ScaledElimination::Clique& clique, VariableId id) {
    return std::binary_search(clique.variables.begin(), clique.variables.end(), Variable{id, 0},
                              byId);
}

Variable variableOf(VariableId id, const ScaledElimination::Clique& clique) {
    return *std::lower_bound(clique.variables.begin(), clique.variables.end(), Variable{id, 0},
                             byId);
}

// Divides table by the clique's posterior summed onto over (variables of the clique, all of
// them in table): a joint with over becomes the posterior given over. Cells whose
// condition has no chance become zero.
bool divideByMarginal(const ScaledElimination::Clique& clique, std::span<const Variable> over,
                      Potential& table) {
    Potential marginal;
    if (!marginal.build(over) || !clique.belief.marginaliseInto(marginal)) {
        return false;
    }
    for (double& value : marginal.values()) {
        value = value > 0.0 ? 1.0 / value : 0.0;
    }
    return marginal.multiplyFreeInto(table);
}

}  // namespace

EliminationTree::Outcome EliminationTree::build(std::span<const Potential* const> factors,
                                                std::span<const Variable> members,
                                                std::uint64_t cellBudget) {
    logScale_ = 0.0;
    members_.clear();
    cliquesStart_.assign(1, 0);
    cliquesOf_.clear();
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
    indexCliques(members);
    return Outcome::Built;
}

void EliminationTree::indexCliques(std::span<const Variable> members) {
    const std::vector<Clique>& cliques = elimination_.cliques();
    members_.clear();
    for (const Variable& v : members) {
        members_.push_back(v.id);
    }
    const auto placeOf = [&](VariableId id) {
        return static_cast<std::size_t>(std::lower_bound(members_.begin(), members_.end(), id) -
                                        members_.begin());
    };
    cliquesStart_.assign(members_.size() + 1, 0);
    for (const Clique& clique : cliques) {
        for (const Variable& v : clique.variables) {
            ++cliquesStart_[placeOf(v.id) + 1];
        }
    }
    for (std::size_t m = 0; m < members_.size(); ++m) {
        cliquesStart_[m + 1] += cliquesStart_[m];
    }
    cliquesOf_.assign(cliquesStart_.back(), 0);
    std::vector<std::uint32_t> filled(cliquesStart_.begin(), cliquesStart_.end() - 1);
    for (std::size_t c = 0; c < cliques.size(); ++c) {
        for (const Variable& v : cliques[c].variables) {
            cliquesOf_[filled[placeOf(v.id)]++] = static_cast<std::uint32_t>(c);
        }
    }
    for (std::size_t m = 0; m < members_.size(); ++m) {
        std::stable_sort(cliquesOf_.begin() + cliquesStart_[m], cliquesOf_.begin() + cliquesStart_[m + 1],
                         [&](std::uint32_t a, std::uint32_t b) {
                             return cliques[a].belief.cellCount() < cliques[b].belief.cellCount();
                         });
    }
}

std::int64_t EliminationTree::cliqueHolding(std::span<const VariableId> keep) const {
    const auto member = std::lower_bound(members_.begin(), members_.end(), keep.front());
    if (member == members_.end() || *member != keep.front()) {
        return -1;
    }
    const auto place = static_cast<std::size_t>(member - members_.begin());
    const std::vector<Clique>& cliques = elimination_.cliques();
    // Smallest first, so the first clique that holds the rest of keep is the one.
    for (std::uint32_t k = cliquesStart_[place]; k < cliquesStart_[place + 1]; ++k) {
        const Clique& clique = cliques[cliquesOf_[k]];
        std::size_t at = 0;
        for (const Variable& v : clique.variables) {
            if (at < keep.size() && v.id == keep[at]) {
                ++at;
            }
        }
        if (at == keep.size()) {
            return cliquesOf_[k];
        }
    }
    return -1;
}

std::vector<std::size_t> EliminationTree::pathBetween(std::size_t from, std::size_t to) const {
    // A clique's parent comes later in the elimination, so walking up from whichever of the two
    // is earlier meets at their common ancestor; cliques of different trees (independent parts)
    // meet nowhere and the path jumps from one root to the other.
    const std::vector<Clique>& cliques = elimination_.cliques();
    std::vector<std::size_t> up{from};
    std::vector<std::size_t> down{to};
    auto u = static_cast<std::int64_t>(from);
    auto v = static_cast<std::int64_t>(to);
    while (u != v) {
        std::int64_t& lower = u < v ? u : v;
        std::vector<std::size_t>& chain = u < v ? up : down;
        const std::int64_t parent = cliques[static_cast<std::size_t>(lower)].parent;
        if (parent < 0) {
            // lower is a root that is no ancestor of the other: finish both chains at their roots.
            const std::int64_t other = u < v ? v : u;
            std::vector<std::size_t>& otherChain = u < v ? down : up;
            for (std::int64_t p = cliques[static_cast<std::size_t>(other)].parent; p >= 0;
                 p = cliques[static_cast<std::size_t>(p)].parent) {
                otherChain.push_back(static_cast<std::size_t>(p));
            }
            break;
        }
        lower = parent;
        chain.push_back(static_cast<std::size_t>(parent));
    }
    if (u == v) {
        down.pop_back();  // the common ancestor ends up
    }
    up.insert(up.end(), down.rbegin(), down.rend());
    return up;
}

bool EliminationTree::carryInto(const Potential& table, std::size_t next,
                                std::span<const Variable> separator,
                                std::span<const Variable> carried, Potential& out,
                                std::uint64_t cellBudget) const {
    const Clique& clique = elimination_.cliques()[next];
    std::vector<Variable> scope(separator.begin(), separator.end());
    scope.insert(scope.end(), carried.begin(), carried.end());
    std::sort(scope.begin(), scope.end(), byId);
    std::uint64_t carriedStates = 1;
    for (const Variable& v : carried) {
        carriedStates *= v.stateCount;
    }
    if (carriedStates > cellBudget / std::max<std::uint64_t>(1, clique.belief.cellCount())) {
        return false;
    }
    // The carried variables given the separator: their joint with it over its marginal.
    Potential joint;
    if (!joint.build(scope) || !table.marginaliseInto(joint) ||
        !divideByMarginal(clique, separator, joint)) {
        return false;
    }
    scope.assign(clique.variables.begin(), clique.variables.end());
    scope.insert(scope.end(), carried.begin(), carried.end());
    std::sort(scope.begin(), scope.end(), byId);
    if (!out.build(scope) || !clique.belief.multiplyFreeInto(out) || !joint.multiplyFreeInto(out)) {
        return false;
    }
    normaliseWithScale(out);
    return true;
}

bool EliminationTree::walk(std::span<const std::size_t> path, std::span<const VariableId> keep,
                           Potential& table, std::vector<Variable>& met, std::uint64_t cellBudget,
                           std::span<const Branch> branches) const {
    const std::vector<Clique>& cliques = elimination_.cliques();
    const auto meet = [&](const Clique& clique) {
        for (VariableId id : keep) {
            const bool known = std::any_of(met.begin(), met.end(),
                                           [id](const Variable& v) { return v.id == id; });
            if (!known && inClique(clique, id)) {
                met.push_back(variableOf(id, clique));
            }
        }
    };
    // The branches that join at a clique, multiplied into the table over it.
    Potential joined;
    const auto joinBranches = [&](std::size_t at) {
        for (const Branch& branch : branches) {
            if (branch.join != at) {
                continue;
            }
            std::vector<Variable> scope(met.begin(), met.end());
            for (const Variable& v : cliques[at].variables) {
                if (std::none_of(met.begin(), met.end(), [&](const Variable& m) { return m.id == v.id; })) {
                    scope.push_back(v);
                }
            }
            std::uint64_t cells = table.cellCount();
            for (const Variable& v : branch.carried) {
                cells *= v.stateCount;
                scope.push_back(v);
                met.push_back(v);
            }
            std::sort(scope.begin(), scope.end(), byId);
            if (cells > cellBudget || !joined.build(scope) || !table.multiplyFreeInto(joined) ||
                !branch.given.multiplyFreeInto(joined)) {
                return false;
            }
            normaliseWithScale(joined);
            std::swap(table, joined);
        }
        return true;
    };
    if (!table.copyFrom(cliques[path.front()].belief)) {
        return false;
    }
    meet(cliques[path.front()]);
    if (!joinBranches(path.front())) {
        return false;
    }
    std::vector<Variable> carried;
    Potential next;
    for (std::size_t step = 1; step < path.size() && met.size() < keep.size(); ++step) {
        const std::size_t from = path[step - 1];
        const std::size_t to = path[step];
        const std::span<const Variable> separator =
            cliques[from].parent == static_cast<std::int64_t>(to)   ? cliques[from].separator
            : cliques[to].parent == static_cast<std::int64_t>(from) ? cliques[to].separator
                                                                    : std::span<const Variable>{};
        carried.clear();
        for (const Variable& v : met) {
            if (!inClique(cliques[to], v.id)) {
                carried.push_back(v);
            }
        }
        if (!carryInto(table, to, separator, carried, next, cellBudget)) {
            return false;
        }
        std::swap(table, next);
        meet(cliques[to]);
        if (!joinBranches(to)) {
            return false;
        }
    }
    return true;
}

bool EliminationTree::marginal(std::span<const VariableId> keep, Potential& out,
                               std::uint64_t cellBudget) const {
    if (keep.empty()) {
        return false;
    }
    const std::vector<Clique>& cliques = elimination_.cliques();
    if (const std::int64_t holding = cliqueHolding(keep); holding >= 0) {
        const Clique& clique = cliques[static_cast<std::size_t>(holding)];
        std::vector<Variable> variables;
        for (VariableId id : keep) {
            variables.push_back(variableOf(id, clique));
        }
        if (!out.build(variables) || !clique.belief.marginaliseInto(out)) {
            return false;
        }
        normaliseWithScale(out);
        return true;
    }
    // No clique holds them all: walk the path of the tree between the two farthest of their
    // smallest cliques, carrying the variables met so far. Along a path that never turns back,
    // the running intersection puts every carried variable behind the separator of each step.
    // A variable whose clique lies off that path is walked to the path on its own branch, and
    // its posterior given the clique where the branch joins is multiplied in there. Branches
    // that share cliques are left to elimination.
    std::vector<std::size_t> homes;
    for (VariableId id : keep) {
        const VariableId single[] = {id};
        const std::int64_t home = cliqueHolding(single);
        if (home < 0) {
            return false;
        }
        homes.push_back(static_cast<std::size_t>(home));
    }
    // The two homes farthest apart: the farthest from any home, then the farthest from it.
    const auto farthestFrom = [&](std::size_t start) {
        std::vector<std::size_t> longest{start};
        for (std::size_t home : homes) {
            std::vector<std::size_t> path = pathBetween(start, home);
            if (path.size() > longest.size()) {
                longest = std::move(path);
            }
        }
        return longest;
    };
    const std::vector<std::size_t> path = farthestFrom(farthestFrom(homes.front()).back());
    const auto onPath = [&](std::size_t clique) {
        return std::find(path.begin(), path.end(), clique) != path.end();
    };
    std::vector<Branch> branches;
    std::vector<std::size_t> claimed;  // cliques of the branches walked so far
    for (std::size_t k = 0; k < keep.size(); ++k) {
        const VariableId id = keep[k];
        const bool metOnPath = std::any_of(path.begin(), path.end(), [&](std::size_t c) {
            return inClique(cliques[c], id);
        });
        if (metOnPath) {
            continue;
        }
        std::vector<std::size_t> branch = pathBetween(homes[k], path.front());
        const auto join = std::find_if(branch.begin(), branch.end(), onPath);
        branch.erase(std::next(join), branch.end());
        for (auto c = branch.begin(); c != std::prev(branch.end()); ++c) {
            if (std::find(claimed.begin(), claimed.end(), *c) != claimed.end()) {
                return false;
            }
        }
        claimed.insert(claimed.end(), branch.begin(), std::prev(branch.end()));
        Branch& walked = branches.emplace_back();
        walked.join = branch.back();
        // The branch's variables and the join clique's, as a posterior given the join clique.
        std::vector<Variable> branchMet;
        Potential table;
        if (!walk(branch, keep, table, branchMet, cellBudget)) {
            return false;
        }
        const Clique& joinClique = cliques[walked.join];
        for (const Variable& v : branchMet) {
            if (!inClique(joinClique, v.id)) {
                walked.carried.push_back(v);
            }
        }
        if (!divideByMarginal(joinClique, joinClique.variables, table)) {
            return false;
        }
        walked.given = std::move(table);
    }
    Potential table;
    std::vector<Variable> met;
    if (!walk(path, keep, table, met, cellBudget, branches)) {
        return false;
    }
    if (met.size() != keep.size()) {
        return false;
    }
    std::sort(met.begin(), met.end(), [](const Variable& a, const Variable& b) { return a.id < b.id; });
    if (!out.build(met) || !table.marginaliseInto(out)) {
        return false;
    }
    normaliseWithScale(out);
    return true;
}

}  // namespace quillmap
