#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "model/graph_element.h"
#include "model/partial_order.h"

namespace quillmap {

// The kinds of single-edge change; the codes are those of the partial-order test.
using MoveKind = EdgeChange;

// One candidate change of one edge, by node ids so that a move found on one copy of a network
// applies to another. The empty move has fromId 0.
struct Move {
    ElementId fromId = 0;  // parent end of the edge before the move
    ElementId toId = 0;    // child end of the edge before the move
    MoveKind kind = MoveKind::AddEdge;
    double delta = 0.0;  // network score after the move minus before

    bool empty() const { return fromId == 0; }
};

// What applying a move did. Applied: the move's delta is exact for the new structure. The
// other two: the move was applied, but the parameters must be re-estimated before scores can
// be trusted.
enum class ApplyResult : std::int32_t {
    Rejected = 0,
    Applied = 1,
    NeedsReestimation = 2,
    LinearParentTouched = 3,
};

// Max-heap of moves by delta. Equal deltas pop in a fixed order (kind, then fromId, then
// toId, smallest first), so that the pop order depends only on which moves the heap holds and
// never on the order of pushes: chooseMove draws among tied moves by their pop order.
//
// dropTouching(id) removes every move that touches node id (its child, or either end of a
// reversal) in O(1): it bumps the node's version, and moves pushed under an older version are
// skipped when they reach the top and swept out once they make up half of the storage.
class MoveHeap {
  public:
    void push(const Move& move) {
        entries_.push_back(entryFor(move));
        if (!bulk_) {
            std::push_heap(entries_.begin(), entries_.end(), below);
            if (entries_.size() > sweepAt_) {
                sweep();
            }
        }
    }
    // Between beginBulk and endBulk pushes only append; endBulk orders them all at once.
    void beginBulk() { bulk_ = true; }
    void endBulk() {
        bulk_ = false;
        sweep();
    }
    Move pop() {
        dropStaleTop();
        std::pop_heap(entries_.begin(), entries_.end(), below);
        const Move top = entries_.back().move;
        entries_.pop_back();
        return top;
    }
    // Requires !empty().
    const Move& top() {
        dropStaleTop();
        return entries_.front().move;
    }
    bool empty() {
        dropStaleTop();
        return entries_.empty();
    }
    // The number of live moves; O(size).
    std::size_t size() const {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                      [this](const Entry& e) { return live(e); }));
    }
    void clear() {
        entries_.clear();
        sweepAt_ = kMinimumSweep;
    }
    void reserve(std::size_t count) { entries_.reserve(count); }
    // Drops every move whose delta involves id's family: its own moves and the reversals of
    // its out-edges.
    void dropTouching(ElementId id) {
        dropChildMoves(id);
        if (id < parentVersions_.size()) {
            ++parentVersions_[id];
        }
    }
    // Drops only the moves evaluated for id as the child (additions, deletions and reversals of
    // its in-edges).
    void dropChildMoves(ElementId id) {
        if (id < versions_.size()) {
            ++versions_[id];
        }
    }
    // Calls visit(move) for every live move, in no particular order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const Entry& e : entries_) {
            if (live(e)) {
                visit(e.move);
            }
        }
    }

  private:
    static constexpr std::size_t kMinimumSweep = 4096;

    struct Entry {
        Move move;
        std::uint32_t childVersion;
        std::uint32_t parentVersion;  // only for reversals
    };

    static bool below(const Entry& a, const Entry& b) {
        if (a.move.delta != b.move.delta) {
            return a.move.delta < b.move.delta;
        }
        return std::tuple(a.move.kind, a.move.fromId, a.move.toId) >
               std::tuple(b.move.kind, b.move.fromId, b.move.toId);
    }
    static std::uint32_t& versionIn(std::vector<std::uint32_t>& versions, ElementId id) {
        if (id >= versions.size()) {
            versions.resize(static_cast<std::size_t>(id) + 1, 0);
        }
        return versions[id];
    }
    Entry entryFor(const Move& move) {
        const bool reversal = move.kind == MoveKind::ReverseEdge;
        return {move, versionIn(versions_, move.toId),
                reversal ? versionIn(parentVersions_, move.fromId) : 0};
    }
    bool live(const Entry& e) const {
        return versions_[e.move.toId] == e.childVersion &&
               (e.move.kind != MoveKind::ReverseEdge ||
                parentVersions_[e.move.fromId] == e.parentVersion);
    }
    void dropStaleTop() {
        while (!entries_.empty() && !live(entries_.front())) {
            std::pop_heap(entries_.begin(), entries_.end(), below);
            entries_.pop_back();
        }
    }
    void sweep() {
        std::erase_if(entries_, [this](const Entry& e) { return !live(e); });
        std::make_heap(entries_.begin(), entries_.end(), below);
        sweepAt_ = std::max(kMinimumSweep, 2 * entries_.size());
    }

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> versions_;        // by node id, as the moves' child
    std::vector<std::uint32_t> parentVersions_;  // by node id, as the reversed edges' tail
    std::size_t sweepAt_ = kMinimumSweep;
    bool bulk_ = false;
};

// (fromId, toId) pairs without duplicates, in insertion order.
class BlockedPairList {
  public:
    using Pair = std::pair<ElementId, ElementId>;

    void add(ElementId from, ElementId to) {
        if (!contains(from, to)) {
            pairs_.emplace_back(from, to);
        }
    }
    bool contains(ElementId from, ElementId to) const {
        return std::find(pairs_.begin(), pairs_.end(), Pair{from, to}) != pairs_.end();
    }
    void clear() { pairs_.clear(); }
    std::vector<Pair>& pairs() { return pairs_; }
    const std::vector<Pair>& pairs() const { return pairs_; }

  private:
    std::vector<Pair> pairs_;
};

}  // namespace quillmap
