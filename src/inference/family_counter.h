#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "inference/case_components.h"
#include "inference/counted_family_score.h"
#include "inference/variable_elimination.h"
#include "model/bayes_net.h"
#include "tables/family_table.h"

namespace quillmap {

// Counts node families over the data cases of one network. Cases in which the whole family is
// observed are counted straight from the case columns; a case with a family member missing
// adds the posterior of the missing members given everything observed in it (by elimination
// over the network's working CPDs, the nodes the case sets by intervention cut from their
// parents). Cases that intervene on the child add nothing.
//
// A counter keeps its buffers between calls: make one per network and thread, and a new one
// after the network's parameters or data change.
class FamilyCounter {
  public:
    // Total cells of the component posteriors cached over all cases.
    static constexpr std::uint64_t kDefaultCacheCells = std::uint64_t{1} << 23;
    // Largest component joint cached as one table: a search asks each case for many families
    // of a component, each a pass over the joint, and keeps the joint for all of them.
    static constexpr std::uint64_t kLargestCachedJoint = std::uint64_t{1} << 16;
    // Cases whose component too large for one joint keeps its own inference (the case entered
    // once, its large components' calibrated cliques): a family holding several missing
    // members of such a component takes their joint from there instead of eliminating over
    // the whole network. Each costs about a table per node.
    static constexpr std::size_t kMaxEnteredCases = 256;

    // cacheCells bounds the memory of the cached component posteriors; 0 caches nothing, and
    // every posterior is then computed by elimination.
    explicit FamilyCounter(const BayesNet& net, std::uint64_t cacheCells = kDefaultCacheCells);
    ~FamilyCounter();

    // Fills table, built over the family [parents..., child] without evidence, with counts of
    // the child's family. Fails without data cases, for a table that does not hold the child,
    // and when a posterior, the copy or an undo fails.
    bool count(ElementId childId, FamilyTable& table);

    // The parameter-free part of count: fills table with the cases in which the whole family
    // is observed and the child is not intervened on, and lists in needPosterior the cases in
    // which a member is missing (and the child is not intervened on).
    bool countObserved(ElementId childId, FamilyTable& table,
                       std::vector<std::uint32_t>& needPosterior);
    // The parameter-dependent part: adds the family posterior of each listed case.
    bool addPosteriors(FamilyTable& table, const std::vector<std::uint32_t>& cases);

    // The family score of [parents..., child] straight from the counted cases, without a dense
    // table: cells and configurations without counts add exactly nothing to the score, so a
    // family with far more cells than cases costs only its cases. Nothing when a case needs a
    // posterior (a member is missing) or the family cannot be laid out.
    std::optional<double> observedFamilyScore(ElementId childId, std::span<const Variable> family,
                                              PriorSetting prior);

    // The scores of a child's candidate families, each its parents plus one more node, all
    // observed in every case: prepareRow lays out the parents (ascending ids) and the child
    // once, then each candidate costs one pass over the cases. The same bits as
    // observedFamilyScore of the same family.
    bool prepareRow(ElementId childId, std::span<const Variable> parents, const Variable& child);
    // The prepared row is for this child and these parent ids (ascending).
    bool rowFits(ElementId childId, std::span<const ElementId> parents) const;
    std::optional<double> rowFamilyScore(const Variable& candidate, PriorSetting prior);
    // The same for a row some of whose members miss values: the observed cases are tallied
    // as above, every other case adds the product of its missing members' cached marginals.
    // The same bits as count and familyScore of the same family. Nothing when a case needs
    // more (two missing members in one component, or a case not cached), or the table is far
    // larger than the cases; the caller then counts the family in full. tookPosteriors tells
    // whether the counts depend on the parameters.
    std::optional<double> rowFamilyScoreWithPosteriors(const Variable& candidate,
                                                       PriorSetting prior, bool& tookPosteriors);

  private:
    bool prepare();
    // Lays out the table of [parents..., child] (the child fastest, the first parent slowest)
    // in ids_, cardinalities_ and strides_ and plans the members' lookups: its cell count, or
    // nothing when it cannot be laid out.
    std::optional<std::uint64_t> layFamily(ElementId childId, std::span<const Variable> parents,
                                           const Variable& child);
    // The score of the cells walk visits (a cell per case, or a marked index), in a table of
    // cellCount cells with a child of r states.
    template <typename Walk>
    std::optional<double> scoreCountedCells(std::uint64_t cellCount, std::uint32_t r,
                                            PriorSetting prior, Walk&& walk);
    // Lookup tables from each member's codes to its share of the cell index.
    bool planLookups(ElementId childId, std::span<const ElementId> ids,
                     std::span<const std::uint32_t> cardinalities,
                     std::span<const std::uint64_t> strides);
    // Calls visit(caseIndex, cell) for every case: a cell index, or an index carrying the mark
    // of a missing member or of an intervened child.
    template <typename Visit>
    void walkCases(Visit&& visit);
    bool addPosterior(std::size_t caseIndex, FamilyTable& table);
    // The family's posterior in a case from the cached component posteriors: false when some
    // missing member's component is not cached (the caller then eliminates).
    bool addCachedPosterior(std::size_t caseIndex, FamilyTable& table, bool& done);
    // Fills the cache: per case with a missing value, the joint posterior of each component of
    // its missing values (members in different components are independent given the case).
    bool prepareCache();
    // The node's case column, or a column of missing values when it has none.
    const CaseTable::StoredCode* columnOf(ElementId id);
    // Where a candidate parent goes among the prepared row's parents (ascending ids); nothing
    // when it already is one.
    std::optional<std::size_t> placeInRow(ElementId candidateId) const;
    // The candidate's share of the cell index by stored code (indexable by negative codes; a
    // missing or out-of-range code gives the missing mark), at the given stride.
    const std::uint64_t* candidateLookup(const Variable& candidate, std::uint64_t stride);

    // One lookup table per family member, from stored code to its share of the cell index.
    struct Member {
        const CaseTable::StoredCode* column;
        const std::uint64_t* lookup;  // indexed by code, which may be negative
    };

    const BayesNet& net_;
    std::vector<Member> layout_;
    struct PreparedRow {
        bool ready = false;
        ElementId childId = 0;
        std::uint32_t childStates = 0;
        std::uint64_t cellCount = 0;        // of the family without a candidate
        std::vector<ElementId> parentIds;   // ascending
        std::vector<std::uint32_t> parentStates;
        std::vector<std::uint64_t> faster;  // (parents + 1) x cases
        std::vector<std::uint64_t> widths;  // parents + 1
        // The cached posterior cells of the row's missing members, per case that misses one:
        // slowOfCase (by case; empty when no case does) indexes spans, -1 where the case needs
        // the general path; each cell also split at every place a candidate can take
        // ((parents + 1) x cells: the share of the members faster than the candidate, and the
        // rest).
        std::vector<std::int32_t> slowOfCase;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        std::vector<std::uint64_t> cells;
        std::vector<double> values;
        std::vector<std::uint64_t> fasterPart;
        std::vector<std::uint64_t> slowerPart;
    };
    PreparedRow row_;
    std::vector<std::uint64_t> candidateLookup_;
    bool prepared_ = false;
    std::vector<CaseTable::StoredCode> missingColumn_;
    // Observed network nodes of the cases: id and column, for building a case's evidence.
    std::vector<std::pair<ElementId, const CaseTable::StoredCode*>> boundColumns_;
    std::vector<std::uint32_t> maxCode_;  // by node id: largest |code| in its column

    std::vector<ElementId> ids_;
    std::vector<std::uint32_t> cardinalities_;
    std::vector<std::uint64_t> strides_;
    std::vector<std::uint64_t> lookup_;
    std::vector<std::uint64_t> cellOfCase_;
    std::vector<std::uint32_t> tally_;
    std::vector<std::uint32_t> slowCases_;
    std::vector<Variable> family_;
    Assignment evidence_;
    Potential posterior_;
    std::vector<ElementId> intervened_;  // the case's nodes set by intervention
    Eliminator eliminator_;

    // The cache. Between two re-estimations the parameters of the network are fixed, so the
    // posterior of a case's missing values is computed once for every candidate family.
    struct CachedCase {
        std::vector<std::pair<ElementId, std::uint32_t>> componentOf;  // by id: its component
        std::vector<std::uint32_t> jointOf;  // by component: index into joints, or kNotCached
        std::vector<Potential> joints;       // members ascending
        // Parallel to componentOf: where each cached member's own marginal starts in marginals.
        std::vector<std::uint32_t> marginalAt;
        std::vector<double> marginals;
    };
    // A missing family member in one case: its component, its stride in the family table,
    // where its own marginal starts in the cached marginals, and the group (the family's
    // missing members of its component) whose marginal it reads, with its stride there.
    struct MissingMember {
        std::uint32_t component;
        ElementId id;
        std::uint64_t stride;
        std::uint32_t states;
        std::uint32_t marginalAt;
        std::size_t group;
        std::uint64_t groupStride;
    };
    // The family posterior of a case from its cached components, added straight into counts
    // (a table of the family, laid out by familyStrides_); false when a missing member's
    // component has no cached joint and the case needs elimination.
    bool addProductPosterior(std::size_t caseIndex, const CachedCase& cached,
                             std::span<double> counts);
    // The same cells and values, each handed to emit(cell, value) in the order they are added.
    template <typename Emit>
    bool forEachPosteriorCell(std::size_t caseIndex, const CachedCase& cached, Emit&& emit);
    // Keeps the posterior cells of the prepared row's own missing members (see PreparedRow).
    void prepareRowPosteriors();
    static constexpr std::uint32_t kNotCached = 0xffffffffu;
    std::uint64_t cacheCells_;
    bool cacheReady_ = false;
    std::vector<std::int32_t> cachedCaseOf_;  // by case: index into cachedCases_, or -1
    std::vector<CachedCase> cachedCases_;
    // A case entered for its large components (see kMaxEnteredCases), and the joint posteriors
    // of the member sets asked of it so far, by their ids ascending, laid out over them in that
    // order: every candidate family holding the same missing pair asks for the same table.
    struct EnteredCase {
        std::unique_ptr<CaseComponents> components;  // null when the case was not entered
        std::map<std::vector<ElementId>, std::vector<double>> marginals;
    };
    // The joint posterior of missingMembers_[first, last) (one component's, ids ascending)
    // from the entered case; null when the case was not entered or the posterior fails.
    const std::vector<double>* enteredMarginal(std::size_t cachedIndex, std::size_t first,
                                               std::size_t last);
    static constexpr std::uint64_t kMaxMemoCells = std::uint64_t{1} << 22;
    std::vector<EnteredCase> enteredCases_;  // by cached case
    std::size_t enteredCount_ = 0;
    std::uint64_t memoCells_ = 0;
    std::vector<ElementId> memoKey_;
    std::vector<std::uint64_t> familyStrides_;  // parallel to family_
    std::vector<double> groupValues_;
    std::vector<std::size_t> groupStarts_;
    std::vector<std::uint64_t> groupCells_;
    std::vector<const CaseTable::StoredCode*> familyColumns_;  // parallel to family_
    std::vector<double> counts_;
    CountedFamilyScore score_;  // turns the counts gathered here into family scores
    std::vector<MissingMember> missingMembers_;
    std::vector<std::uint32_t> odometer_;
    std::vector<Variable> marginalScope_;
    Potential marginal_;
};

// One-off form of FamilyCounter::count.
bool countFamily(const BayesNet& net, ElementId childId, FamilyTable& table);

}  // namespace quillmap
