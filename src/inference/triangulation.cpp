#include "inference/triangulation.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "tables/saturated_cells.h"

namespace quillmap {

namespace {

bool insertSorted(std::vector<std::size_t>& set, std::size_t value) {
    const auto it = std::lower_bound(set.begin(), set.end(), value);
    if (it != set.end() && *it == value) {
        return false;
    }
    set.insert(it, value);
    return true;
}

// Members two ascending lists share; walks the shorter one (a hub's list can be long).
std::size_t sharedCount(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    const std::vector<std::size_t>& shorter = a.size() <= b.size() ? a : b;
    const std::vector<std::size_t>& longer = a.size() <= b.size() ? b : a;
    std::size_t shared = 0;
    for (std::size_t v : shorter) {
        shared += std::binary_search(longer.begin(), longer.end(), v) ? 1 : 0;
    }
    return shared;
}

// The elimination order's bookkeeping: per node the cells of its clique and, when known, the
// fill edges its elimination would add. A node whose fill is not known yet is queued as if it
// had none, so it reaches the front before any node of equal weight whose fill is known to be
// larger, and is then measured; the node taken is therefore the true minimum.
class EliminationQueue {
  public:
    EliminationQueue(const UndirectedGraph& graph, std::span<const std::uint32_t> stateCounts)
        : graph_(graph),
          states_(stateCounts),
          weight_(graph.nodeCount(), 0),
          fill_(graph.nodeCount(), 0),
          fillKnown_(graph.nodeCount(), false) {
        for (std::size_t v = 0; v < graph.nodeCount(); ++v) {
            weight_[v] = cliqueCells(v);
            queue_.insert(key(v));
        }
    }

    bool empty() const { return queue_.empty(); }

    // Takes the next node to eliminate.
    std::size_t take() {
        for (;;) {
            const std::size_t v = std::get<2>(*queue_.begin());
            queue_.erase(queue_.begin());
            if (fillKnown_[v]) {
                return v;
            }
            fill_[v] = fillCount(v);
            fillKnown_[v] = true;
            queue_.insert(key(v));
        }
    }

    std::uint64_t weight(std::size_t v) const { return weight_[v]; }

    // The node's neighbourhood or the edges among its neighbours changed: requeue it.
    void changed(std::size_t v, bool neighbourhoodChanged) {
        queue_.erase(key(v));
        if (neighbourhoodChanged) {
            weight_[v] = cliqueCells(v);
        }
        fillKnown_[v] = false;
        queue_.insert(key(v));
    }

  private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::size_t>;

    Key key(std::size_t v) const { return {weight_[v], fillKnown_[v] ? fill_[v] : 0, v}; }

    std::uint64_t cliqueCells(std::size_t v) const {
        std::uint64_t cells = states_[v];
        for (std::size_t u : graph_.neighbours(v)) {
            cells = saturatedProduct(cells, states_[u], kUnboundedCells);
        }
        return cells;
    }

    // Pairs of neighbours that are not adjacent yet.
    std::uint64_t fillCount(std::size_t v) const {
        const std::vector<std::size_t>& around = graph_.neighbours(v);
        const std::uint64_t d = around.size();
        std::uint64_t adjacentEnds = 0;  // each adjacent pair counted from both ends
        for (std::size_t u : around) {
            adjacentEnds += sharedCount(around, graph_.neighbours(u));
        }
        return d == 0 ? 0 : d * (d - 1) / 2 - adjacentEnds / 2;
    }

    const UndirectedGraph& graph_;
    std::span<const std::uint32_t> states_;
    std::vector<std::uint64_t> weight_;
    std::vector<std::uint64_t> fill_;
    std::vector<bool> fillKnown_;
    std::set<Key> queue_;
};

}  // namespace

bool UndirectedGraph::connect(std::size_t a, std::size_t b) {
    if (a == b || !insertSorted(adjacent_[a], b)) {
        return false;
    }
    insertSorted(adjacent_[b], a);
    return true;
}

bool UndirectedGraph::adjacent(std::size_t a, std::size_t b) const {
    return std::binary_search(adjacent_[a].begin(), adjacent_[a].end(), b);
}

std::size_t UndirectedGraph::edgeCount() const {
    std::size_t ends = 0;
    for (const std::vector<std::size_t>& list : adjacent_) {
        ends += list.size();
    }
    return ends / 2;
}

void UndirectedGraph::isolate(std::size_t node) {
    for (std::size_t other : adjacent_[node]) {
        std::vector<std::size_t>& list = adjacent_[other];
        list.erase(std::lower_bound(list.begin(), list.end(), node));
    }
    adjacent_[node].clear();
}

UndirectedGraph moralGraph(const std::vector<std::vector<std::size_t>>& parentsOf) {
    UndirectedGraph graph(parentsOf.size());
    for (std::size_t child = 0; child < parentsOf.size(); ++child) {
        const std::vector<std::size_t>& parents = parentsOf[child];
        for (std::size_t i = 0; i < parents.size(); ++i) {
            graph.connect(child, parents[i]);
            for (std::size_t j = i + 1; j < parents.size(); ++j) {
                graph.connect(parents[i], parents[j]);
            }
        }
    }
    return graph;
}

EliminationCliques eliminationCliques(UndirectedGraph graph,
                                      std::span<const std::uint32_t> stateCounts,
                                      std::uint64_t cellLimit) {
    const std::size_t n = graph.nodeCount();
    EliminationCliques result;
    EliminationQueue queue(graph, stateCounts);
    std::vector<bool> eliminated(n, false);
    std::vector<std::vector<std::size_t>> cliquesOf(n);
    std::vector<std::size_t> stamp(n, 0);  // marks nodes already requeued in this round
    std::size_t round = 0;
    std::vector<std::size_t> fillTouched;
    while (!queue.empty()) {
        const std::size_t x = queue.take();
        const std::vector<std::size_t> neighbours = graph.neighbours(x);
        std::vector<std::size_t> candidate = neighbours;
        insertSorted(candidate, x);
        if (queue.weight(x) > cellLimit) {
            // Every node left makes at least as large a clique.
            result.oversized = std::move(candidate);
            return result;
        }
        // Only a clique holding x can hold the candidate; the latest are the likeliest.
        const bool contained =
            std::any_of(cliquesOf[x].rbegin(), cliquesOf[x].rend(), [&](std::size_t k) {
                const std::vector<std::size_t>& members = result.cliques[k];
                return std::includes(members.begin(), members.end(), candidate.begin(),
                                     candidate.end());
            });
        if (!contained) {
            for (std::size_t v : candidate) {
                cliquesOf[v].push_back(result.cliques.size());
            }
            result.cliques.push_back(std::move(candidate));
        }
        fillTouched.clear();
        for (std::size_t i = 0; i < neighbours.size(); ++i) {
            for (std::size_t j = i + 1; j < neighbours.size(); ++j) {
                if (graph.connect(neighbours[i], neighbours[j])) {
                    ++result.fillEdges;
                    fillTouched.push_back(neighbours[i]);
                    fillTouched.push_back(neighbours[j]);
                }
            }
        }
        graph.isolate(x);
        eliminated[x] = true;
        // The neighbours lost x and may have gained edges; a node next to a new edge's end
        // may now need fewer fill edges.
        ++round;
        for (std::size_t y : neighbours) {
            stamp[y] = round;
            queue.changed(y, true);
        }
        for (std::size_t end : fillTouched) {
            for (std::size_t z : graph.neighbours(end)) {
                if (stamp[z] != round && !eliminated[z]) {
                    stamp[z] = round;
                    queue.changed(z, false);
                }
            }
        }
    }
    return result;
}

}  // namespace quillmap
