#pragma once

#include <algorithm>
#include <cstdint>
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

// Max-heap of moves by delta; equal deltas are in no defined order.
class MoveHeap {
  public:
    void push(const Move& move) {
        moves_.push_back(move);
        std::push_heap(moves_.begin(), moves_.end(), byDelta);
    }
    Move pop() {
        std::pop_heap(moves_.begin(), moves_.end(), byDelta);
        const Move top = moves_.back();
        moves_.pop_back();
        return top;
    }
    const Move& top() const { return moves_.front(); }
    // Drops the moves pred picks and restores the heap in one pass.
    template <typename Pred>
    void removeIf(Pred pred) {
        std::erase_if(moves_, pred);
        std::make_heap(moves_.begin(), moves_.end(), byDelta);
    }
    bool empty() const { return moves_.empty(); }
    std::size_t size() const { return moves_.size(); }
    void clear() { moves_.clear(); }

  private:
    static bool byDelta(const Move& a, const Move& b) { return a.delta < b.delta; }
    std::vector<Move> moves_;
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
