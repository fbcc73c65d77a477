#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/cancellation.h"
#include "inference/family_counter.h"
#include "learning/ancestor_index.h"
#include "learning/family_score_cache.h"
#include "learning/move.h"
#include "learning/search_limits.h"
#include "model/bayes_net.h"
#include "model/partial_order.h"
#include "model/stored_network.h"

namespace quillmap {

// Hill-climbing moves on one network: every admissible single-edge change scored by its family
// score deltas, kept in a heap that is brought up to date after each applied move, and the move
// to apply chosen with random ties. Family counts come from a second network (statsNet, a copy
// made at the last parameter re-estimation), whose parameters fill in missing values.
//
// A candidate family whose table would have more cells than the limits' cap (by default twice
// the cases, see SearchLimits) produces no move: with little data, or data of many states,
// some priors keep rewarding parents, and the network's tables would then grow to millions of
// cells a node (memory and time without bound, and files no reader takes).
//
// Family scores are cached by child and parent set. A score whose counts did not need any
// posterior (every counted case observed the whole family) does not depend on the parameters
// and survives a new statsNet; the others are dropped with it.
//
// Cycle tests read an index of every node's ancestors that applyMove keeps up to date (it is
// rebuilt when the network's edges changed some other way). The pairs whose addition would
// close a cycle are kept per child; since adding an edge only makes more nodes reachable, they
// are re-tested only after a move removed an edge, and only for children above that edge.
// A move therefore costs the rescoring of its one or two families plus O(n) bookkeeping.
//
// The scores of a child's candidate families (its parents plus one more node) are kept in one
// row per child, by candidate id, for as long as the child's parent set stays the same; entries
// that depend on the parameters are dropped with the statsNet. A full evaluation on complete
// data then reads rows instead of rescoring, and the rows, not the family cache, hold the n^2
// candidate scores.
//
// A climb never chooses a move that does not improve the score, so a search made for one can
// leave those out of the heap (improvingMovesOnly): the heap then holds a few moves per node
// instead of n^2, and the choice among tied moves is unchanged.
class StructureSearch {
  public:
    explicit StructureSearch(BayesNet& net);

    // The network that supplies family counts; it must outlive its use here.
    void useStatsNet(const BayesNet& statsNet);

    MoveHeap& heap() { return heap_; }
    // Whether applyMove rebuilds the tables of the families it changes (the default). A climb
    // on complete data never reads them (its scores come from the cases) and rebuilds every
    // table before it estimates; at thousands of genes with many parents the tables of the
    // passing structures were most of its memory.
    void setTablesFollowMoves(bool follow) { tablesFollowMoves_ = follow; }
    // Keep only moves with a positive delta in the heap (see above); off by default.
    void setImprovingMovesOnly(bool only) { improvingOnly_ = only; }
    // The parent limit and family cell cap: a move that would pass either is neither proposed
    // nor applied. No parent limit and the default cap unless set.
    void setLimits(const SearchLimits& limits);
    // The cap in force: the limits' cap for the cases of the statsNet (or the network).
    std::uint64_t familyCellCap() const { return cellCap_; }
    // The (fromId, toId) pairs whose addition was found to close a cycle, by child id.
    std::vector<BlockedPairList::Pair> addBlockedPairs() const;
    BlockedPairList& reverseBlocked() { return reverseBlocked_; }
    // Empties the heap and both blocked lists.
    void clearMoves();

    // Pushes every admissible move whose child is childId.
    void evaluateNode(ElementId childId);
    // Clears the blocked lists and evaluates every node that may have parents, in random order;
    // false when stopped (or without a valid prior).
    bool evaluateAll(const Cancellation& cancel);
    // Brings the heap up to date after move was applied: drops the moves of the changed
    // families (their own and the reversals of their out-edges), offers them again and
    // re-tests the blocked pairs.
    bool refreshAfterMove(const Move& move);
    // When every family score is parameter-free (complete data), a re-estimation changes no
    // score, and the heap needs only what a full evaluation would add to it or take from it:
    // re-evaluates the children of the changed families' out-edges (whose reversals left the
    // heap with those families), the children of the rejected moves, and those of every heap
    // move that is no longer admissible.
    void refreshWithoutReestimation(std::span<const ElementId> changedFamilies,
                                    std::span<const Move> rejected);
    // Removes and returns the move to apply, or the empty move when none improves the score by
    // more than a relative 1e-14.
    Move chooseMove(double currentScore);
    // Applies the move in place; a rejected move leaves the structure exactly as it was.
    ApplyResult applyMove(const Move& move);
    // What applyMove would return, without changing anything (table builds assumed to succeed;
    // the search only proposes families whose tables can be built).
    ApplyResult predictApply(const Move& move);
    // The network's edges, by node ids and in edge order, as they would be after the move.
    std::vector<StoredNetwork::Edge> edgesAfter(const Move& move) const;
    // The score of a structure over the network's nodes under prior when every family is
    // observed in full in the cases (so no parameters are involved): the sum of its family
    // scores, what EM would compute. Nothing when a family needs parameters or cannot be scored.
    std::optional<double> observedNetworkScore(const StoredNetwork& structure, PriorSetting prior);

    // Family score of child with the given parents; nothing when its table cannot be built or
    // counted.
    std::optional<double> familyScore(ElementId childId, std::span<const ElementId> parents);
    std::uint64_t familyScoresComputed() const { return computed_; }

  private:
    struct CachedScore {
        std::optional<double> score;
        bool parameterFree = false;
    };

    // A family's score with a cache lookup first; computeFamily always counts.
    std::optional<CachedScore> scoreFamily(ElementId childId, std::span<const ElementId> parents,
                                           PriorSetting prior);
    CachedScore computeFamily(ElementId childId, PriorSetting prior);
    // The cached score of the family keyed last, if any.
    std::optional<CachedScore> cachedFamily() const;
    // Sorts parents into family_ and the cache key into key_.
    void keyFamily(ElementId childId, std::span<const ElementId> parents, PriorSetting prior);

    // One row of candidate scores: the child's family with candidate id added, for the parent
    // set `parents` (sorted) under `prior`.
    struct RowScore {
        double score = 0.0;
        std::uint32_t generation = kUnscored;  // kParameterFree, or the statsNet it was counted on
        bool scored = false;                   // false: the family cannot be scored
    };
    struct CandidateRow {
        std::vector<ElementId> parents;
        PriorSetting prior = kPriorUnset;
        std::vector<RowScore> added;
    };
    static constexpr std::uint32_t kUnscored = 0;
    static constexpr std::uint32_t kParameterFree = 1;
    // The child's row, emptied first when it was kept for another parent set or prior.
    CandidateRow& rowFor(ElementId childId, std::span<const ElementId> parents);
    // The score of the row's family with candidate added, by the counter's row scorers (with
    // the cached posteriors of cases that miss a member); nothing when it needs the general
    // path.
    std::optional<CachedScore> rowScore(const CandidateRow& row, ElementId childId,
                                        ElementId candidate);
    // Score of the child's family (parents) with candidate added, from the row.
    std::optional<double> addedScore(CandidateRow& row, ElementId childId,
                                     std::span<const ElementId> parents, ElementId candidate);
    void offer(const Move& move) {
        if (!improvingOnly_ || move.delta > 0) {
            heap_.push(move);
        }
    }
    bool hasMissing(const BnNode& node) const;
    bool forbids(const BnNode& from, const BnNode& to, MoveKind kind) const {
        return order_.forbids(from, to, kind);
    }
    // The ancestor index, rebuilt first when it does not fit the network's edges.
    const AncestorIndex& ancestors();
    // Adding from -> to would close a directed cycle.
    bool additionClosesCycle(ElementId fromId, ElementId toId);
    // Turning from -> to into to -> from would close a directed cycle: some other path leads
    // from `from` to `to`.
    bool reversalClosesCycle(const BnNode& from, const BnNode& to);
    // Records that adding from -> to closes a cycle; `known` is the size of the child's list
    // before the current evaluation.
    void blockAddition(ElementId fromId, ElementId toId, std::size_t known);
    // Re-tests the blocked additions after a move that removed an edge out of fromId.
    void retestBlockedAdditions(ElementId fromId);
    std::vector<ElementId> parentIds(const BnNode& node) const;
    std::optional<double> reversalDelta(const BnNode& from, const BnNode& to, double childDelta);
    // The change of child's family score without parentId; nothing when either score cannot
    // be had.
    std::optional<double> removalDelta(const BnNode& child, ElementId parentId);
    // Offers reversing from -> to (childDelta: the change of to's family without from), or
    // records it as blocked while it would close a cycle.
    void offerReversal(BnNode& from, BnNode& to, double childDelta);
    // Offers again the reversals of fromId's out-edges, except the one into evaluatedId (whose
    // evaluation offered it).
    void offerOutEdgeReversals(ElementId fromId, ElementId evaluatedId);
    GraphEdge* edgeBetween(const BnNode& from, const BnNode& to) const;
    CanvasEdge* addTrialEdge(BnNode& from, BnNode& to);
    ApplyResult reestimationNeed(const BnNode& child, const BnNode* skip,
                                 const BnNode* extra) const;

    BayesNet& net_;
    PartialOrderIndex order_;
    const BayesNet* statsNet_ = nullptr;
    std::unique_ptr<FamilyCounter> counter_;
    std::vector<char> statsMissing_;  // by node id: its case column lacks a value somewhere
    bool countedInEveryCase(ElementId id) const {
        return id < statsMissing_.size() && statsMissing_[id] == 0;
    }
    // The same for the searched network's cases, for the tests of applying a move.
    mutable std::vector<char> missingById_;
    mutable const CaseTable* missingKnownFor_ = nullptr;
    MoveHeap heap_;
    std::vector<std::vector<ElementId>> addBlocked_;  // by child id: the blocked parents
    BlockedPairList reverseBlocked_;
    AncestorIndex ancestors_;
    // The tails of the edges that moves added since every live move of the heap was last known
    // valid, and whether that list is whole (an index rebuilt for edges changed some other way
    // makes it not). Only a new path can make a live move invalid: see
    // refreshWithoutReestimation.
    std::vector<ElementId> newTails_;
    bool tailsWhole_ = false;
    // By node id: it reaches the tail of a new edge (or is one), so a new path may start there.
    std::vector<char> reachesNewTail(std::size_t slots) const;

    // The node has as many parents as the limit allows.
    bool atParentLimit(const BnNode& node) const {
        return limits_.parentsFull(node.inList().size());
    }
    // The child's table would pass the cap with joining as one more parent.
    bool passesCellCap(const BnNode& child, const BnNode& joining) const {
        return child.familyCells(&joining) > cellCap_;
    }
    // Sets cellCap_ from the limits and the cases that the scores count.
    void resolveCellCap();

    bool improvingOnly_ = false;
    SearchLimits limits_;
    std::uint64_t cellCap_ = kMinDefaultFamilyCells;
    bool tablesFollowMoves_ = true;
    bool rebuild(BnNode& node) { return !tablesFollowMoves_ || node.rebuildTables(); }
    std::vector<CandidateRow> rows_;                      // by child id
    std::uint32_t statsGeneration_ = kParameterFree + 1;  // never the tag of a free entry
    std::vector<ElementId> sortedParents_;
    std::vector<ElementId> withCandidate_;
    std::vector<Variable> rowVariables_;

    FamilyScoreCache parameterFreeScores_;
    FamilyScoreCache parameterScores_;  // dropped with the statsNet
    std::vector<std::uint32_t> key_;
    FamilyTable table_;
    std::vector<Variable> family_;
    std::vector<std::uint32_t> posteriorCases_;
    std::uint64_t computed_ = 0;
};

// Replaces the network's edges by a random admissible structure (required edges of the partial
// order first; no random edge takes a family past the limits, the cap taken for the network's
// cases) and re-estimates its parameters with EM, which cancel may stop.
bool randomizeStructure(BayesNet& net, const Cancellation& cancel, const SearchLimits& limits = {});

// The network has exactly the edges of the stored structure.
bool sameStructure(const BayesNet& net, const StoredNetwork& stored);

}  // namespace quillmap
