#include <deque>

#include "common/random.h"
#include "inference/em.h"
#include "learning/structure_search.h"

namespace quillmap {

namespace {

// Attempts that could neither add an edge nor fail (same node drawn twice, a leaf drawn as
// parent, a forbidden pair) do not count; this bound ends a loop in which nothing can happen.
constexpr std::uint64_t kMaxSkippedAttempts = 1'000'000;

// Adds from->to; false when the graph refused it or it closed a cycle (then it is gone again).
enum class Addition { Added, Refused, Cycle };
Addition addEdge(BayesNet& net, BnNode& from, BnNode& to) {
    auto edge = std::make_unique<CanvasEdge>();
    CanvasEdge* raw = edge.get();
    if (!edge->setTo(&to) || !edge->setFrom(&from) || !net.addEdge(std::move(edge))) {
        return Addition::Refused;
    }
    if (raw->hasCycle()) {
        net.deleteEdge(raw);
        return Addition::Cycle;
    }
    return Addition::Added;
}

}  // namespace

bool randomizeStructure(BayesNet& net, const Cancellation& cancel, const SearchLimits& limits) {
    net.deleteAllEdges();
    const std::uint64_t cellCap =
        limits.familyCellCap(net.caseTable ? net.caseTable->caseCount() : 0);
    const PartialOrderIndex order(net);
    // Root nodes first (each one met goes to the front), then the others in container order.
    std::deque<BnNode*> list;
    std::size_t roots = 0;
    for (BnNode* node : net.bnNodes()) {
        if (node->noParents()) {
            list.push_front(node);
            ++roots;
        } else {
            list.push_back(node);
        }
    }
    for (const auto& [fromName, toName] : net.requiredEdges) {
        BnNode* from = net.findByName(fromName);
        BnNode* to = net.findByName(toName);
        if (from != nullptr && to != nullptr && !order.forbids(*from, *to, EdgeChange::AddEdge)) {
            addEdge(net, *from, *to);
        }
    }
    const std::size_t n = list.size();
    if (roots < n) {
        int failures = 0;
        std::uint64_t skipped = 0;
        while (failures < 3 && skipped < kMaxSkippedAttempts) {
            const auto i = static_cast<std::size_t>(randomInt(0, static_cast<std::int64_t>(n) - 1));
            const auto k = static_cast<std::size_t>(
                randomInt(static_cast<std::int64_t>(roots), static_cast<std::int64_t>(n) - 1));
            // A node at the parent limit or the cell cap takes no more random parents: a
            // skipped attempt.
            const bool full = limits.parentsFull(list[k]->inList().size()) ||
                              list[k]->familyCells(list[i]) > cellCap;
            if (i == k || list[i]->noChildren() || full ||
                order.forbids(*list[i], *list[k], EdgeChange::AddEdge)) {
                ++skipped;
                continue;
            }
            if (addEdge(net, *list[i], *list[k]) != Addition::Added) {
                ++failures;
            }
        }
    }
    for (BnNode* node : net.bnNodes()) {
        if (!node->rebuildTables()) {
            return false;
        }
    }
    net.invalidateScore();
    return reestimate(net, {}, cancel);
}

}  // namespace quillmap
