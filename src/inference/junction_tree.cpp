#include "inference/junction_tree.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace quillmap {

namespace {

// Union-find over clique indices, for the spanning tree and the connected parts.
class DisjointSets {
  public:
    explicit DisjointSets(std::size_t n) : parent_(n) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }
    std::size_t find(std::size_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    bool join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a == b) {
            return false;
        }
        parent_[std::max(a, b)] = std::min(a, b);
        return true;
    }

  private:
    std::vector<std::size_t> parent_;
};

bool insertSorted(std::vector<std::size_t>& set, std::size_t value) {
    const auto it = std::lower_bound(set.begin(), set.end(), value);
    if (it != set.end() && *it == value) {
        return false;
    }
    set.insert(it, value);
    return true;
}

}  // namespace

bool JunctionTree::build(BayesNet& net) {
    net.junctionTree.reset();
    for (BnNode* node : net.bnNodes()) {
        node->familyClique = -1;
    }
    if (net.nodeCount() == 0) {
        return true;
    }
    std::unique_ptr<JunctionTree> tree(new JunctionTree(net));
    if (!tree->compile()) {
        return false;
    }
    for (std::size_t c = 0; c < tree->cliques_.size(); ++c) {
        for (const BnNode* node : tree->cliques_[c].assigned) {
            net.findBnNode(node->id())->familyClique = static_cast<std::int32_t>(c);
        }
    }
    net.junctionTree = std::move(tree);
    return true;
}

JunctionTree* JunctionTree::of(const BayesNet& net) {
    return dynamic_cast<JunctionTree*>(net.junctionTree.get());
}

bool JunctionTree::matches(const BayesNet& net) const {
    if (&net != &net_ || net.lastNodeId() + 1 != parentsAtBuild_.size()) {
        return false;
    }
    std::size_t nodes = 0;
    for (const BnNode* node : net.bnNodes()) {
        ++nodes;
        const std::vector<ElementId>& before = parentsAtBuild_[node->id()];
        const std::vector<GraphEdge*>& now = node->inList();
        if (before.size() != now.size() || node->familyClique < 0) {
            return false;
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i]->from()->id() != before[i]) {
                return false;
            }
        }
    }
    std::size_t assigned = 0;
    for (const Clique& clique : cliques_) {
        assigned += clique.assigned.size();
    }
    return nodes == assigned;
}

bool JunctionTree::compile() {
    // Moral graph over node indices (node order, so index order is id order).
    std::vector<const BnNode*> nodes;
    std::vector<std::size_t> indexOf(static_cast<std::size_t>(net_.lastNodeId()) + 1, 0);
    parentsAtBuild_.assign(static_cast<std::size_t>(net_.lastNodeId()) + 1, {});
    for (const BnNode* node : net_.bnNodes()) {
        indexOf[node->id()] = nodes.size();
        nodes.push_back(node);
        for (const GraphEdge* edge : node->inList()) {
            parentsAtBuild_[node->id()].push_back(edge->from()->id());
        }
    }
    const std::size_t n = nodes.size();
    std::vector<std::vector<std::size_t>> adjacent(n);
    std::set<std::pair<std::size_t, std::size_t>> queue;  // (degree, index)
    const auto connect = [&](std::size_t a, std::size_t b, bool queued) {
        if (a == b) {
            return;
        }
        if (queued) {
            queue.erase({adjacent[a].size(), a});
            queue.erase({adjacent[b].size(), b});
        }
        insertSorted(adjacent[a], b);
        insertSorted(adjacent[b], a);
        if (queued) {
            queue.insert({adjacent[a].size(), a});
            queue.insert({adjacent[b].size(), b});
        }
    };
    for (const BnNode* node : nodes) {
        const std::vector<GraphEdge*>& parents = node->inList();
        for (std::size_t i = 0; i < parents.size(); ++i) {
            connect(indexOf[node->id()], indexOf[parents[i]->from()->id()], false);
            for (std::size_t j = i + 1; j < parents.size(); ++j) {
                connect(indexOf[parents[i]->from()->id()], indexOf[parents[j]->from()->id()],
                        false);
            }
        }
    }

    // Triangulation by minimum degree; each elimination proposes a clique.
    for (std::size_t i = 0; i < n; ++i) {
        queue.insert({adjacent[i].size(), i});
    }
    std::vector<std::vector<std::size_t>> members;  // cliques as node indices, ascending
    std::vector<std::vector<std::size_t>> cliquesOf(n);
    while (!queue.empty()) {
        const std::size_t x = queue.begin()->second;
        queue.erase(queue.begin());
        std::vector<std::size_t> candidate = adjacent[x];
        insertSorted(candidate, x);
        // Only a clique holding x can hold the candidate.
        const bool contained =
            std::any_of(cliquesOf[x].rbegin(), cliquesOf[x].rend(), [&](std::size_t k) {
                return std::includes(members[k].begin(), members[k].end(), candidate.begin(),
                                     candidate.end());
            });
        if (!contained) {
            for (std::size_t v : candidate) {
                cliquesOf[v].push_back(members.size());
            }
            members.push_back(candidate);
            const std::vector<std::size_t> neighbours = adjacent[x];
            for (std::size_t i = 0; i < neighbours.size(); ++i) {
                for (std::size_t j = i + 1; j < neighbours.size(); ++j) {
                    connect(neighbours[i], neighbours[j], true);
                }
            }
        }
        for (std::size_t y : adjacent[x]) {
            queue.erase({adjacent[y].size(), y});
            adjacent[y].erase(std::lower_bound(adjacent[y].begin(), adjacent[y].end(), x));
            queue.insert({adjacent[y].size(), y});
        }
        adjacent[x].clear();
    }

    const std::size_t k = members.size();
    cliques_.assign(k, {});
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t v : members[c]) {
            cliques_[c].vars.push_back(nodes[v]->id());
        }
    }

    // Maximum-weight spanning forest over the clique intersections. Empty intersections would
    // only join separate parts and be removed again, so they are never candidates.
    struct Candidate {
        std::size_t weight;
        std::size_t i;
        std::size_t j;
    };
    std::vector<Candidate> candidates;
    std::vector<std::size_t> shared(k, 0);
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < k; ++i) {
        touched.clear();
        for (std::size_t v : members[i]) {
            for (std::size_t j : cliquesOf[v]) {
                if (j > i && shared[j]++ == 0) {
                    touched.push_back(j);
                }
            }
        }
        for (std::size_t j : touched) {
            candidates.push_back({shared[j], i, j});
            shared[j] = 0;
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.weight != b.weight) {
            return a.weight > b.weight;
        }
        return a.i != b.i ? a.i < b.i : a.j < b.j;
    });
    DisjointSets forest(k);
    for (const Candidate& c : candidates) {
        if (!forest.join(c.i, c.j)) {
            continue;
        }
        Separator forward;
        forward.from = c.i;
        forward.to = c.j;
        std::set_intersection(cliques_[c.i].vars.begin(), cliques_[c.i].vars.end(),
                              cliques_[c.j].vars.begin(), cliques_[c.j].vars.end(),
                              std::back_inserter(forward.vars));
        Separator backward = forward;
        std::swap(backward.from, backward.to);
        forward.reverse = separators_.size() + 1;
        backward.reverse = separators_.size();
        cliques_[c.j].incoming.push_back(separators_.size());
        cliques_[c.i].incoming.push_back(separators_.size() + 1);
        separators_.push_back(std::move(forward));
        separators_.push_back(std::move(backward));
    }
    std::vector<std::size_t> componentOfRoot(k, k);
    componentCount_ = 0;
    for (std::size_t c = 0; c < k; ++c) {
        const std::size_t root = forest.find(c);
        if (componentOfRoot[root] == k) {
            componentOfRoot[root] = componentCount_++;
        }
        cliques_[c].component = componentOfRoot[root];
    }

    // Each family goes to the first clique that holds all of it.
    for (const BnNode* node : nodes) {
        std::vector<std::size_t> family{indexOf[node->id()]};
        for (const GraphEdge* edge : node->inList()) {
            insertSorted(family, indexOf[edge->from()->id()]);
        }
        const auto home =
            std::find_if(cliquesOf[indexOf[node->id()]].begin(),
                         cliquesOf[indexOf[node->id()]].end(), [&](std::size_t c) {
                             return std::includes(members[c].begin(), members[c].end(),
                                                  family.begin(), family.end());
                         });
        if (home == cliquesOf[indexOf[node->id()]].end()) {
            return false;
        }
        cliques_[*home].assigned.push_back(node);
    }
    // The tables are made when first needed (complete data never enters a case), but a tree
    // whose tables could not be built is refused here, as if it had tried.
    for (const Clique& clique : cliques_) {
        std::uint64_t cells = 1;
        for (ElementId id : clique.vars) {
            const std::uint32_t states = net_.findBnNode(id)->stateCount();
            if (states == 0 || cells > kMaxAllocatedCells / states) {
                return false;
            }
            cells *= states;
        }
    }
    schedule();
    return true;
}

bool JunctionTree::makeTables() {
    const auto variablesOf = [&](const std::vector<ElementId>& ids) {
        std::vector<Variable> vars;
        for (ElementId id : ids) {
            vars.push_back(net_.findBnNode(id)->variable());
        }
        return vars;
    };
    const std::size_t k = cliques_.size();
    full_.assign(k, {});
    withEvidence_.assign(k, {});
    beliefs_.assign(k, {});
    work_.assign(k, {});
    beliefReady_.assign(k, false);
    for (std::size_t c = 0; c < k; ++c) {
        if (!full_[c].build(variablesOf(cliques_[c].vars))) {
            return false;
        }
        const auto cells = static_cast<std::size_t>(full_[c].cellCount());
        withEvidence_[c].assign(cells, 0.0);
        beliefs_[c].assign(cells, 0.0);
        work_[c].assign(cells, 0.0);
    }
    messages_.assign(separators_.size(), {});
    cliqueToMessage_.assign(separators_.size(), {});
    messageIntoTarget_.assign(separators_.size(), {});
    for (std::size_t e = 0; e < separators_.size(); ++e) {
        if (!messages_[e].build(variablesOf(separators_[e].vars))) {
            return false;
        }
        cliqueToMessage_[e] = planScatter(full_[separators_[e].from], messages_[e]);
        messageIntoTarget_[e] = planMultiply(messages_[e], full_[separators_[e].to]);
    }
    observed_.assign(static_cast<std::size_t>(net_.lastNodeId()) + 1, -1);
    componentActive_.assign(componentCount_, true);
    return true;
}

void JunctionTree::schedule() {
    // Per part: a breadth-first walk from its first clique. Messages towards the root in reverse
    // walk order, then away from it in walk order: every input of a message comes first.
    const std::size_t k = cliques_.size();
    std::vector<bool> seen(k, false);
    std::vector<std::size_t> up;
    std::vector<std::size_t> down;
    for (std::size_t root = 0; root < k; ++root) {
        if (seen[root]) {
            continue;
        }
        std::vector<std::size_t> walk{root};
        seen[root] = true;
        std::vector<std::size_t> partUp;
        for (std::size_t at = 0; at < walk.size(); ++at) {
            for (std::size_t edge : cliques_[walk[at]].incoming) {
                const std::size_t child = separators_[edge].from;
                if (!seen[child]) {
                    seen[child] = true;
                    walk.push_back(child);
                    partUp.push_back(edge);                     // child -> parent
                    down.push_back(separators_[edge].reverse);  // parent -> child
                }
            }
        }
        up.insert(up.end(), partUp.rbegin(), partUp.rend());
    }
    order_ = up;
    order_.insert(order_.end(), down.begin(), down.end());
}

bool JunctionTree::loadParameters() {
    if (!tablesReady_) {
        if (!makeTables()) {
            return false;
        }
        tablesReady_ = true;
    }
    for (std::size_t c = 0; c < cliques_.size(); ++c) {
        full_[c].fillOnes();
        for (const BnNode* node : cliques_[c].assigned) {
            if (!node->tables.workingCpd || !node->tables.workingCpd->multiplyInto(full_[c])) {
                return false;
            }
        }
    }
    return true;
}

void JunctionTree::applyEvidence(std::size_t clique) {
    const Potential& full = full_[clique];
    std::vector<double>& out = withEvidence_[clique];
    CellWalk walk;
    bool anyObserved = false;
    for (std::uint32_t p = 0; p < full.freeCount(); ++p) {
        const std::int32_t state = observed_[full.idAt(p)];
        if (state >= 0) {
            const std::uint64_t offset = static_cast<std::uint64_t>(state) * full.stride(p);
            walk.addOffset(offset, offset);
            anyObserved = true;
        } else {
            walk.addDimension(full.cardinality(p), full.stride(p), full.stride(p));
        }
    }
    const std::span<const double> values = full.values();
    if (!anyObserved) {
        std::copy(values.begin(), values.end(), out.begin());
        return;
    }
    std::fill(out.begin(), out.end(), 0.0);
    walk.finish();
    applyWalk(walk, out.data(), values.data(), [](double& d, double s) { d = s; });
}

void JunctionTree::computeMessage(std::size_t edge) {
    const Separator& separator = separators_[edge];
    std::vector<double>& work = work_[separator.from];
    work = withEvidence_[separator.from];
    for (std::size_t in : cliques_[separator.from].incoming) {
        if (in != separator.reverse) {
            applyWalk(messageIntoTarget_[in], work.data(), messages_[in].values().data(),
                      [](double& d, double s) { d *= s; });
        }
    }
    Potential& message = messages_[edge];
    message.fillZeros();
    applyWalk(cliqueToMessage_[edge], message.values().data(), work.data(),
              [](double& d, double s) { d += s; });
}

const std::vector<double>& JunctionTree::belief(std::size_t clique) {
    if (!beliefReady_[clique]) {
        std::vector<double>& b = beliefs_[clique];
        b = withEvidence_[clique];
        for (std::size_t in : cliques_[clique].incoming) {
            applyWalk(messageIntoTarget_[in], b.data(), messages_[in].values().data(),
                      [](double& d, double s) { d *= s; });
        }
        beliefReady_[clique] = true;
    }
    return beliefs_[clique];
}

int JunctionTree::enterCase(const CaseTable& cases, std::size_t caseIndex,
                            const std::vector<bool>* components) {
    if (caseIndex >= cases.caseCount() || !tablesReady_) {
        return -1;
    }
    for (const BnNode* node : net_.bnNodes()) {
        const StateCode code = cases.value(caseIndex, node->id());
        if (code < 0) {
            return 1;
        }
        if (code > 0 && stateIndexOf(code) >= node->stateCount()) {
            return -1;  // a code the node's states cannot hold
        }
        observed_[node->id()] = code > 0 ? static_cast<std::int32_t>(stateIndexOf(code)) : -1;
    }
    if (components != nullptr && components->size() == componentCount_) {
        componentActive_ = *components;
    } else {
        std::fill(componentActive_.begin(), componentActive_.end(), true);
    }
    for (std::size_t c = 0; c < cliques_.size(); ++c) {
        beliefReady_[c] = false;
        if (componentActive_[cliques_[c].component]) {
            applyEvidence(c);
        }
    }
    for (std::size_t edge : order_) {
        if (componentActive_[cliques_[separators_[edge].from].component]) {
            computeMessage(edge);
        }
    }
    return 0;
}

bool JunctionTree::familyPosterior(const BnNode& node, Potential& table) {
    if (node.familyClique < 0 || static_cast<std::size_t>(node.familyClique) >= cliques_.size()) {
        return false;
    }
    const auto c = static_cast<std::size_t>(node.familyClique);
    const std::vector<double>& b = belief(c);
    table.fillZeros();
    applyWalk(planScatter(full_[c], table), table.values().data(), b.data(),
              [](double& d, double s) { d += s; });
    return true;
}

bool JunctionTree::addFamilyPosterior(const BnNode& node, Potential& counts) {
    if (node.familyClique < 0 || static_cast<std::size_t>(node.familyClique) >= cliques_.size()) {
        return false;
    }
    const auto c = static_cast<std::size_t>(node.familyClique);
    const std::vector<double>& b = belief(c);
    double total = 0.0;
    for (double v : b) {
        total += v;
    }
    const double scale = 1.0 / total;
    applyWalk(planScatter(full_[c], counts), counts.values().data(), b.data(),
              [scale](double& d, double s) { d += s * scale; });
    return true;
}

std::size_t JunctionTree::componentOfNode(const BnNode& node) const {
    return cliques_[static_cast<std::size_t>(node.familyClique)].component;
}

std::uint64_t JunctionTree::totalCliqueCells() const {
    std::uint64_t total = 0;
    for (const Clique& clique : cliques_) {
        std::uint64_t cells = 1;
        for (ElementId id : clique.vars) {
            cells *= net_.findBnNode(id)->stateCount();
        }
        total += cells;
    }
    return total;
}

}  // namespace quillmap
