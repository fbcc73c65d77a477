/*
 * Keeps one bitset row per node id with that node's proper ancestors. A rebuild and an edge
 * removal share one topological recomputation, over all nodes or only over those below the removed
 * edge, while an added edge just ORs bits into existing rows. Both edge updates run after the
 * network changed and pick the affected rows from the bits as they stood before.
 */
#include "learning/ancestor_index.h"

#include <algorithm>

namespace quillmap {

bool AncestorIndex::rebuild(const BayesNet& net) {
    lastId_ = net.lastNodeId();
    edgeCount_ = net.edgeCount();
    // Rows are addressed by id, so a gap in the ids costs an unused row. With a last id of 130 a
    // row takes 130 / 64 + 1 = 3 words and the table 131 * 3 = 393.
    words_ = static_cast<std::size_t>(lastId_) / 64 + 1;
    bits_.assign((static_cast<std::size_t>(lastId_) + 1) * words_, 0);
    ids_.clear();
    for (const BnNode* node : net.bnNodes()) {
        ids_.push_back(node->id());
    }
    recompute(net, ids_);
    return built_;
}

void AncestorIndex::recompute(const BayesNet& net, const std::vector<ElementId>& nodes) {
    // Kahn's order restricted to the given nodes: a row is computed once all parents inside
    // the set are done (parents outside it keep their rows).
    pending_.assign(static_cast<std::size_t>(lastId_) + 1, 0);
    std::vector<bool> inSet(static_cast<std::size_t>(lastId_) + 1, false);
    for (ElementId id : nodes) {
        inSet[id] = true;
    }
    ready_.clear();
    for (ElementId id : nodes) {
        for (const GraphEdge* edge : net.findBnNode(id)->inList()) {
            if (inSet[edge->from()->id()]) {
                ++pending_[id];
            }
        }
        if (pending_[id] == 0) {
            ready_.push_back(id);
        }
    }
    std::size_t done = 0;
    while (!ready_.empty()) {
        const ElementId id = ready_.back();
        ready_.pop_back();
        ++done;
        std::uint64_t* target = row(id);
        std::fill(target, target + words_, 0);
        const BnNode* node = net.findBnNode(id);
        for (const GraphEdge* edge : node->inList()) {
            const ElementId parent = edge->from()->id();
            const std::uint64_t* source = row(parent);
            for (std::size_t w = 0; w < words_; ++w) {
                target[w] |= source[w];
            }
            // The parent's row lacks its own bit, so it is added here: parent 70 sets bit 6 of
            // word 1.
            target[parent / 64] |= std::uint64_t{1} << (parent % 64);
        }
        for (const GraphEdge* edge : node->outList()) {
            const ElementId child = edge->to()->id();
            if (inSet[child] && --pending_[child] == 0) {
                ready_.push_back(child);
            }
        }
    }
    // Nodes on a cycle, or below one inside the set, never get to zero pending parents, so the
    // count falls short and the index is marked as not built.
    built_ = done == nodes.size();
}

void AncestorIndex::edgeAdded(const BayesNet& net, ElementId from, ElementId to) {
    if (!built_) {
        return;
    }
    // Every node at or below `to` gains `from` and its ancestors.
    std::vector<std::uint64_t> gained(row(from), row(from) + words_);
    gained[from / 64] |= std::uint64_t{1} << (from % 64);
    for (ElementId id : ids_) {
        if (id == to || isAncestor(to, id)) {
            std::uint64_t* target = row(id);
            for (std::size_t w = 0; w < words_; ++w) {
                target[w] |= gained[w];
            }
        }
    }
    edgeCount_ = net.edgeCount();
}

void AncestorIndex::edgeRemoved(const BayesNet& net, ElementId to) {
    if (!built_) {
        return;
    }
    // Only `to` and its descendants can lose ancestors.
    std::vector<ElementId> below;
    // The rows still include the removed edge, so this finds the former descendants, a set closed
    // under children as recompute needs.
    for (ElementId id : ids_) {
        if (id == to || isAncestor(to, id)) {
            below.push_back(id);
        }
    }
    recompute(net, below);
    edgeCount_ = net.edgeCount();
}

}  // namespace quillmap
