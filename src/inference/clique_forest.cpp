#include "inference/clique_forest.h"

#include <algorithm>
#include <numeric>

namespace quillmap {

namespace {

// Union-find over clique indices.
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

// Per node: the cliques holding it, ascending.
std::vector<std::vector<std::size_t>> cliquesOfNodes(
    const std::vector<std::vector<std::size_t>>& cliques, std::size_t nodeCount) {
    std::vector<std::vector<std::size_t>> cliquesOf(nodeCount);
    for (std::size_t c = 0; c < cliques.size(); ++c) {
        for (std::size_t v : cliques[c]) {
            cliquesOf[v].push_back(c);
        }
    }
    return cliquesOf;
}

}  // namespace

CliqueForest spanningForest(const std::vector<std::vector<std::size_t>>& cliques,
                            std::size_t nodeCount) {
    const std::size_t k = cliques.size();
    const std::vector<std::vector<std::size_t>> cliquesOf = cliquesOfNodes(cliques, nodeCount);
    // Candidates are the pairs that share a member, found through the members' clique lists.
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
        for (std::size_t v : cliques[i]) {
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
    // Among equal weights the pairs closest in clique order come first: the cliques around one
    // hub node then form a path rather than a star, and a star's centre would multiply every
    // other message into each message it sends (quadratic in the number of cliques).
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.weight != b.weight) {
            return a.weight > b.weight;
        }
        return a.j != b.j ? a.j < b.j : a.i > b.i;
    });
    CliqueForest forest;
    DisjointSets sets(k);
    for (const Candidate& c : candidates) {
        if (sets.join(c.i, c.j)) {
            forest.edges.emplace_back(c.i, c.j);
        }
    }
    std::vector<std::size_t> componentOfRoot(k, k);
    forest.componentOf.assign(k, 0);
    for (std::size_t c = 0; c < k; ++c) {
        const std::size_t root = sets.find(c);
        if (componentOfRoot[root] == k) {
            componentOfRoot[root] = forest.componentCount++;
        }
        forest.componentOf[c] = componentOfRoot[root];
    }
    return forest;
}

std::optional<std::vector<std::size_t>> familyHomes(
    const std::vector<std::vector<std::size_t>>& cliques,
    const std::vector<std::vector<std::size_t>>& families, std::size_t nodeCount) {
    const std::vector<std::vector<std::size_t>> cliquesOf = cliquesOfNodes(cliques, nodeCount);
    std::vector<std::size_t> homes;
    homes.reserve(families.size());
    for (const std::vector<std::size_t>& family : families) {
        if (family.empty()) {
            return std::nullopt;
        }
        // Any clique holding the family holds its first member.
        const std::vector<std::size_t>& around = cliquesOf[family.front()];
        const auto home = std::find_if(around.begin(), around.end(), [&](std::size_t c) {
            return std::includes(cliques[c].begin(), cliques[c].end(), family.begin(),
                                 family.end());
        });
        if (home == around.end()) {
            return std::nullopt;
        }
        homes.push_back(*home);
    }
    return homes;
}

}  // namespace quillmap
