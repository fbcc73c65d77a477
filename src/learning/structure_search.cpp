#include "learning/structure_search.h"

#include <algorithm>
#include <cmath>

#include "common/random.h"
#include "inference/family_score.h"

namespace quillmap {

namespace {

// Relative tolerance under which two deltas count as tied and an improvement as none.
constexpr double kTieTolerance = 1e-14;

// By node id: 1 where the node's case column lacks a value somewhere; `other` for ids that are
// no network node, and for every id when the network has no cases.
std::vector<char> missingByNode(const BayesNet& net, char other) {
    std::vector<char> missing(static_cast<std::size_t>(net.lastNodeId()) + 1, other);
    if (net.caseTable) {
        for (const BnNode* node : net.bnNodes()) {
            missing[node->id()] = net.caseTable->hasMissing(node->id()) ? 1 : 0;
        }
    }
    return missing;
}

}  // namespace

StructureSearch::StructureSearch(BayesNet& net) : net_(net), order_(net) { resolveCellCap(); }

void StructureSearch::useStatsNet(const BayesNet& statsNet) {
    statsNet_ = &statsNet;
    counter_ = std::make_unique<FamilyCounter>(statsNet);
    parameterScores_.clear();
    statsMissing_ = missingByNode(statsNet, 1);
    ++statsGeneration_;
    resolveCellCap();
}

void StructureSearch::setLimits(const SearchLimits& limits) {
    limits_ = limits;
    resolveCellCap();
}

void StructureSearch::resolveCellCap() {
    const BayesNet& counted = statsNet_ != nullptr ? *statsNet_ : net_;
    cellCap_ = limits_.familyCellCap(counted.caseTable ? counted.caseTable->caseCount() : 0);
}

void StructureSearch::clearMoves() {
    heap_.clear();
    addBlocked_.clear();
    reverseBlocked_.clear();
}

std::vector<BlockedPairList::Pair> StructureSearch::addBlockedPairs() const {
    std::vector<BlockedPairList::Pair> pairs;
    for (std::size_t to = 0; to < addBlocked_.size(); ++to) {
        for (ElementId from : addBlocked_[to]) {
            pairs.emplace_back(from, static_cast<ElementId>(to));
        }
    }
    return pairs;
}

const AncestorIndex& StructureSearch::ancestors() {
    if (!ancestors_.fits(net_)) {
        ancestors_.rebuild(net_);
        tailsWhole_ = false;
    }
    return ancestors_;
}

std::vector<char> StructureSearch::reachesNewTail(std::size_t slots) const {
    std::vector<char> reaches(slots, 0);
    std::vector<ElementId> stack = newTails_;
    while (!stack.empty()) {
        const ElementId id = stack.back();
        stack.pop_back();
        if (id >= slots || reaches[id] != 0) {
            continue;
        }
        reaches[id] = 1;
        if (const BnNode* node = net_.findBnNode(id)) {
            for (const GraphEdge* edge : node->inList()) {
                stack.push_back(edge->from()->id());
            }
        }
    }
    return reaches;
}

bool StructureSearch::additionClosesCycle(ElementId fromId, ElementId toId) {
    return fromId == toId || ancestors().isAncestor(toId, fromId);
}

bool StructureSearch::reversalClosesCycle(const BnNode& from, const BnNode& to) {
    const AncestorIndex& index = ancestors();
    for (const GraphEdge* edge : to.inList()) {
        const ElementId parent = edge->from()->id();
        if (parent != from.id() && index.isAncestor(from.id(), parent)) {
            return true;
        }
    }
    return false;
}

void StructureSearch::blockAddition(ElementId fromId, ElementId toId, std::size_t known) {
    // Only the first `known` entries can repeat fromId: the caller adds each parent once.
    std::vector<ElementId>& blocked = addBlocked_[toId];
    const auto end = blocked.begin() + static_cast<std::ptrdiff_t>(known);
    if (std::find(blocked.begin(), end, fromId) == end) {
        blocked.push_back(fromId);
    }
}

std::vector<ElementId> StructureSearch::parentIds(const BnNode& node) const {
    std::vector<ElementId> ids;
    ids.reserve(node.inList().size() + 1);
    for (const GraphEdge* edge : node.inList()) {
        ids.push_back(edge->from()->id());
    }
    return ids;
}

std::optional<double> StructureSearch::familyScore(ElementId childId,
                                                   std::span<const ElementId> parents) {
    const std::optional<CachedScore> family = scoreFamily(childId, parents, net_.priorSetting);
    return family ? family->score : std::nullopt;
}

void StructureSearch::keyFamily(ElementId childId, std::span<const ElementId> parents,
                                PriorSetting prior) {
    // The score does not depend on the parents' order: key by the sorted set.
    family_.clear();
    for (ElementId id : parents) {
        family_.push_back({id, 0});
    }
    std::sort(family_.begin(), family_.end(),
              [](const Variable& a, const Variable& b) { return a.id < b.id; });
    key_.clear();
    key_.push_back(static_cast<std::uint32_t>(prior));
    key_.push_back(childId);
    for (const Variable& v : family_) {
        key_.push_back(v.id);
    }
}

std::optional<StructureSearch::CachedScore> StructureSearch::scoreFamily(
    ElementId childId, std::span<const ElementId> parents, PriorSetting prior) {
    keyFamily(childId, parents, prior);
    if (const std::optional<CachedScore> hit = cachedFamily()) {
        return hit;
    }
    const CachedScore entry = computeFamily(childId, prior);
    (entry.parameterFree ? parameterFreeScores_ : parameterScores_).insert(key_, entry.score);
    return entry;
}

std::optional<StructureSearch::CachedScore> StructureSearch::cachedFamily() const {
    if (const std::optional<double>* hit = parameterFreeScores_.find(key_)) {
        return CachedScore{*hit, true};
    }
    if (const std::optional<double>* hit = parameterScores_.find(key_)) {
        return CachedScore{*hit, false};
    }
    return std::nullopt;
}

// Scores the family keyed last by keyFamily.
StructureSearch::CachedScore StructureSearch::computeFamily(ElementId childId, PriorSetting prior) {
    CachedScore entry;
    const BnNode* child = net_.findBnNode(childId);
    bool known = child != nullptr && counter_ != nullptr && prior >= 0;
    for (Variable& v : family_) {
        const BnNode* parent = net_.findBnNode(v.id);
        known = known && parent != nullptr;
        v.stateCount = parent != nullptr ? parent->stateCount() : 0;
    }
    std::uint64_t cells = known ? child->stateCount() : 0;
    for (const Variable& v : family_) {
        cells = v.stateCount != 0 && cells <= kMaxCellCount / v.stateCount ? cells * v.stateCount
                                                                           : kMaxCellCount + 1;
    }
    known = known && cells <= cellCap_;
    if (known) {
        family_.push_back(child->variable());
    }
    // A family with many more cells than cases, or one observed in every case, is scored
    // from its counted cases alone, without building its table.
    const CaseTable* caseTable = statsNet_ != nullptr ? statsNet_->caseTable.get() : nullptr;
    const std::uint64_t cases = caseTable != nullptr ? caseTable->caseCount() : 0;
    const auto observedEverywhere = [&] {
        return std::all_of(family_.begin(), family_.end(),
                           [&](const Variable& v) { return countedInEveryCase(v.id); });
    };
    if (known && (cells > 2 * cases + 64 || (caseTable != nullptr && observedEverywhere()))) {
        if (const auto sparse = counter_->observedFamilyScore(childId, family_, prior)) {
            entry.score = *sparse;
            entry.parameterFree = true;
            ++computed_;
            return entry;
        }
    }
    if (known) {
        if (table_.buildFamily(family_, child->variable()) &&
            counter_->countObserved(childId, table_, posteriorCases_)) {
            entry.parameterFree = posteriorCases_.empty();
            if (counter_->addPosteriors(table_, posteriorCases_)) {
                entry.score = quillmap::familyScore(table_, prior);
                ++computed_;
            }
        }
    }
    return entry;
}

StructureSearch::CandidateRow& StructureSearch::rowFor(ElementId childId,
                                                       std::span<const ElementId> parents) {
    const std::size_t width = static_cast<std::size_t>(net_.lastNodeId()) + 1;
    if (rows_.size() < width) {
        rows_.resize(width);
    }
    sortedParents_.assign(parents.begin(), parents.end());
    std::sort(sortedParents_.begin(), sortedParents_.end());
    CandidateRow& row = rows_[childId];
    if (row.parents != sortedParents_ || row.prior != net_.priorSetting ||
        row.added.size() != width) {
        row.parents = sortedParents_;
        row.prior = net_.priorSetting;
        row.added.assign(width, RowScore{});
    }
    return row;
}

std::optional<double> StructureSearch::addedScore(CandidateRow& row, ElementId childId,
                                                  std::span<const ElementId> parents,
                                                  ElementId candidate) {
    RowScore& entry = row.added[candidate];
    if (entry.generation != kParameterFree && entry.generation != statsGeneration_) {
        withCandidate_.assign(parents.begin(), parents.end());
        withCandidate_.push_back(candidate);
        // A family is counted as part of its row, not looked up: the lookup would cost about
        // as much, cached posteriors included. Only a family the row cannot count (a case
        // needing a joint posterior) is looked up before it is counted in full.
        std::optional<CachedScore> family = rowScore(row, childId, candidate);
        if (!family) {
            keyFamily(childId, withCandidate_, row.prior);
            family = cachedFamily();
        }
        if (!family) {
            family = computeFamily(childId, row.prior);
        }
        entry.scored = family->score.has_value();
        entry.score = family->score.value_or(0.0);
        entry.generation = family->parameterFree ? kParameterFree : statsGeneration_;
    }
    return entry.scored ? std::optional<double>(entry.score) : std::nullopt;
}

std::optional<StructureSearch::CachedScore> StructureSearch::rowScore(const CandidateRow& row,
                                                                      ElementId childId,
                                                                      ElementId candidate) {
    const BnNode* child = net_.findBnNode(childId);
    const BnNode* added = net_.findBnNode(candidate);
    if (counter_ == nullptr || row.prior < 0 || child == nullptr || added == nullptr) {
        return std::nullopt;
    }
    bool observed = countedInEveryCase(childId) && countedInEveryCase(candidate);
    std::uint64_t cells = std::uint64_t{child->stateCount()} * added->stateCount();
    rowVariables_.clear();
    for (ElementId id : row.parents) {
        const BnNode* parent = net_.findBnNode(id);
        if (parent == nullptr || parent->stateCount() == 0 || cells > cellCap_) {
            return std::nullopt;
        }
        observed = observed && countedInEveryCase(id);
        cells *= parent->stateCount();
        rowVariables_.push_back(parent->variable());
    }
    if (cells > cellCap_) {
        return CachedScore{std::nullopt, true};  // as computeFamily: no move for such a family
    }
    if (!counter_->rowFits(childId, row.parents) &&
        !counter_->prepareRow(childId, rowVariables_, child->variable())) {
        return std::nullopt;
    }
    // A family with a member missing somewhere takes the cached posteriors of its cases that
    // miss one; it depends on the parameters only when some case did.
    bool tookPosteriors = false;
    const std::optional<double> score =
        observed ? counter_->rowFamilyScore(added->variable(), row.prior)
                 : counter_->rowFamilyScoreWithPosteriors(added->variable(), row.prior,
                                                          tookPosteriors);
    if (!score) {
        return std::nullopt;
    }
    ++computed_;
    return CachedScore{score, !tookPosteriors};
}

GraphEdge* StructureSearch::edgeBetween(const BnNode& from, const BnNode& to) const {
    for (GraphEdge* edge : to.inList()) {
        if (edge->from() == &from) {
            return edge;
        }
    }
    return nullptr;
}

// The delta of reversing from->to, given the change of to's family without from. Cycles are
// the caller's concern.
std::optional<double> StructureSearch::reversalDelta(const BnNode& from, const BnNode& to,
                                                     double childDelta) {
    const std::vector<ElementId> parents = parentIds(from);
    const std::optional<double> before = familyScore(from.id(), parents);
    if (!before) {
        return std::nullopt;
    }
    const std::optional<double> after =
        addedScore(rowFor(from.id(), parents), from.id(), parents, to.id());
    if (!after) {
        return std::nullopt;
    }
    return childDelta + (*after - *before);
}

std::optional<double> StructureSearch::removalDelta(const BnNode& child, ElementId parentId) {
    std::vector<ElementId> parents = parentIds(child);
    const std::optional<double> before = familyScore(child.id(), parents);
    if (!before) {
        return std::nullopt;
    }
    std::erase(parents, parentId);
    const std::optional<double> without = familyScore(child.id(), parents);
    if (!without) {
        return std::nullopt;
    }
    return *without - *before;
}

void StructureSearch::offerReversal(BnNode& from, BnNode& to, double childDelta) {
    if (from.noParents() || to.noChildren() || atParentLimit(from) ||
        forbids(from, to, MoveKind::ReverseEdge)) {
        return;
    }
    if (reversalClosesCycle(from, to)) {
        reverseBlocked_.add(from.id(), to.id());
        return;
    }
    if (const std::optional<double> delta = reversalDelta(from, to, childDelta)) {
        offer({from.id(), to.id(), MoveKind::ReverseEdge, *delta});
    }
}

void StructureSearch::offerOutEdgeReversals(ElementId fromId, ElementId evaluatedId) {
    BnNode* from = net_.findBnNode(fromId);
    if (from == nullptr) {
        return;
    }
    for (const GraphEdge* edge : from->outList()) {
        const ElementId childId = edge->to()->id();
        BnNode* child = net_.findBnNode(childId);
        if (child == nullptr || childId == evaluatedId || child->noParents() ||
            forbids(*from, *child, MoveKind::DeleteEdge)) {
            continue;  // evaluated as a child already, or never offered by an evaluation
        }
        if (const std::optional<double> childDelta = removalDelta(*child, fromId)) {
            offerReversal(*from, *child, *childDelta);
        }
    }
}

void StructureSearch::evaluateNode(ElementId childId) {
    BnNode* child = net_.findBnNode(childId);
    if (child == nullptr || child->noParents()) {
        return;
    }
    std::vector<ElementId> parents = parentIds(*child);
    const std::optional<double> current = familyScore(childId, parents);
    if (!current) {
        return;
    }
    if (addBlocked_.size() <= childId) {
        addBlocked_.resize(static_cast<std::size_t>(childId) + 1);
    }
    // reversalDelta may touch other rows, but rowFor sized them all here: no reallocation.
    CandidateRow& row = rowFor(childId, parents);
    const std::size_t alreadyBlocked = addBlocked_[childId].size();
    const bool childFull = atParentLimit(*child);
    for (BnNode* m : net_.bnNodes()) {
        if (m == child) {
            continue;
        }
        const ElementId mId = m->id();
        if (edgeBetween(*m, *child) != nullptr) {
            if (forbids(*m, *child, MoveKind::DeleteEdge)) {
                continue;
            }
            std::vector<ElementId> without;
            without.reserve(parents.size());
            for (ElementId id : parents) {
                if (id != mId) {
                    without.push_back(id);
                }
            }
            const std::optional<double> removed = familyScore(childId, without);
            if (!removed) {
                continue;
            }
            const double childDelta = *removed - *current;
            offer({mId, childId, MoveKind::DeleteEdge, childDelta});
            offerReversal(*m, *child, childDelta);
            continue;
        }
        if (m->noChildren() || childFull || forbids(*m, *child, MoveKind::AddEdge)) {
            continue;
        }
        if (additionClosesCycle(mId, childId)) {
            blockAddition(mId, childId, alreadyBlocked);
            continue;
        }
        if (const std::optional<double> added = addedScore(row, childId, parents, mId)) {
            offer({mId, childId, MoveKind::AddEdge, *added - *current});
        }
    }
}

bool StructureSearch::evaluateAll(const Cancellation& cancel) {
    if (net_.priorSetting < 0) {
        return false;
    }
    addBlocked_.clear();
    reverseBlocked_.clear();
    ancestors();
    std::vector<ElementId> pending;
    for (const BnNode* node : net_.bnNodes()) {
        if (!node->noParents()) {
            pending.push_back(node->id());
        }
    }
    heap_.beginBulk();
    while (!pending.empty()) {
        const auto at =
            static_cast<std::size_t>(randomInt(0, static_cast<std::int64_t>(pending.size()) - 1));
        const ElementId id = pending[at];
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(at));
        if (cancel.requested()) {
            heap_.endBulk();
            return false;
        }
        evaluateNode(id);
    }
    heap_.endBulk();
    newTails_.clear();
    tailsWhole_ = true;
    return true;
}

bool StructureSearch::refreshAfterMove(const Move& move) {
    if (move.empty() || net_.priorSetting < 0) {
        return false;
    }
    const bool reversal = move.kind == MoveKind::ReverseEdge;
    const auto changed = [&](ElementId id) {
        return id == move.toId || (reversal && id == move.fromId);
    };
    heap_.dropTouching(move.toId);
    if (reversal) {
        heap_.dropTouching(move.fromId);
    }
    for (ElementId id : {move.toId, reversal ? move.fromId : move.toId}) {
        if (id < addBlocked_.size()) {
            addBlocked_[id].clear();
        }
    }
    std::erase_if(reverseBlocked_.pairs(),
                  [&](const auto& pair) { return changed(pair.first) || changed(pair.second); });
    evaluateNode(move.toId);
    if (reversal) {
        evaluateNode(move.fromId);
    }
    // The reversals of the changed families' out-edges left the heap with them (their deltas
    // hold the family that gains a parent); without them a climb could end with an improving
    // reversal never offered again.
    offerOutEdgeReversals(move.toId, reversal ? move.fromId : move.toId);
    if (reversal) {
        offerOutEdgeReversals(move.fromId, move.toId);
    }
    // Adding an edge only makes more nodes reachable: no blocked addition or reversal can
    // become free, and every blocked reversal keeps its edge and its cycle.
    if (move.kind == MoveKind::AddEdge) {
        return true;
    }
    retestBlockedAdditions(move.fromId);

    std::vector<BlockedPairList::Pair> survivors;
    std::vector<BlockedPairList::Pair>& reverse = reverseBlocked_.pairs();
    for (std::size_t i = 0; i < reverse.size(); ++i) {
        const auto [fromId, toId] = reverse[i];
        BnNode* from = net_.findBnNode(fromId);
        BnNode* to = net_.findBnNode(toId);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        if (to->noParents()) {
            survivors.emplace_back(fromId, toId);
            continue;
        }
        if (edgeBetween(*from, *to) == nullptr) {
            // The list keeps the pairs not yet decided.
            survivors.insert(survivors.end(), reverse.begin() + static_cast<std::ptrdiff_t>(i),
                             reverse.end());
            reverse = std::move(survivors);
            return false;
        }
        if (reversalClosesCycle(*from, *to)) {
            survivors.emplace_back(fromId, toId);
            continue;
        }
        if (atParentLimit(*from)) {
            continue;  // proposed again when `from` loses a parent
        }
        if (const std::optional<double> childDelta = removalDelta(*to, fromId)) {
            if (const auto delta = reversalDelta(*from, *to, *childDelta)) {
                offer({fromId, toId, MoveKind::ReverseEdge, *delta});
            }
        }
    }
    reverse = std::move(survivors);
    return true;
}

void StructureSearch::refreshWithoutReestimation(std::span<const ElementId> changedFamilies,
                                                 std::span<const Move> rejected) {
    std::vector<char> stale(static_cast<std::size_t>(net_.lastNodeId()) + 1, 0);
    const auto mark = [&stale](ElementId id) {
        if (id < stale.size()) {
            stale[id] = 1;
        }
    };
    for (ElementId id : changedFamilies) {
        if (const BnNode* node = net_.findBnNode(id)) {
            for (const GraphEdge* edge : node->outList()) {
                mark(edge->to()->id());
            }
        }
    }
    for (const Move& move : rejected) {
        mark(move.toId);
    }
    // The heap holds up to n^2 moves, each valid when it was offered or last tested, and a
    // move of a child whose family changed has left it. What else can make a live move
    // invalid is a path the new edges opened: an addition f -> t closes a cycle once t reaches
    // f, a reversal of f -> t once f reaches t another way, and the first new edge u -> v on
    // such a path has t (or f) reaching u over the edges there are now. So only the moves
    // starting where a new tail is reached are tested, where they stand, and none of a child
    // that is to be evaluated again anyway. Without the whole list of tails every move is.
    ancestors();  // an index rebuilt here means edges changed some other way: tailsWhole_ drops
    const std::vector<char> reaches = reachesNewTail(stale.size());
    const bool tailsWhole = tailsWhole_;
    const auto mayHaveTurnedInvalid = [&](const Move& move) {
        if (!tailsWhole) {
            return true;
        }
        if (move.kind == MoveKind::DeleteEdge) {
            return false;  // its edge is there while its child's family is unchanged
        }
        const ElementId start = move.kind == MoveKind::AddEdge ? move.toId : move.fromId;
        return start < reaches.size() && reaches[start] != 0;
    };
    heap_.forEach([&](const Move& move) {
        const bool marked = move.toId < stale.size() && stale[move.toId] != 0;
        if (!marked && mayHaveTurnedInvalid(move) &&
            predictApply(move) == ApplyResult::Rejected) {
            mark(move.toId);
        }
    });
    for (std::size_t id = 0; id < stale.size(); ++id) {
        if (stale[id] == 0) {
            continue;
        }
        const auto childId = static_cast<ElementId>(id);
        heap_.dropChildMoves(childId);
        if (childId < addBlocked_.size()) {
            addBlocked_[childId].clear();
        }
        std::erase_if(reverseBlocked_.pairs(),
                      [childId](const auto& pair) { return pair.second == childId; });
        evaluateNode(childId);
    }
    newTails_.clear();
    tailsWhole_ = ancestors_.fits(net_);
}

void StructureSearch::retestBlockedAdditions(ElementId fromId) {
    // A pair (f, t) is blocked while t reaches f. Removing the edge from -> x can only cut the
    // paths of children t at or above `from`: only their pairs are tested again.
    const AncestorIndex& index = ancestors();
    for (std::size_t to = 0; to < addBlocked_.size(); ++to) {
        std::vector<ElementId>& blocked = addBlocked_[to];
        const auto toId = static_cast<ElementId>(to);
        if (blocked.empty() || (toId != fromId && !index.isAncestor(toId, fromId))) {
            continue;
        }
        BnNode* child = net_.findBnNode(toId);
        if (child == nullptr || child->noParents()) {
            continue;
        }
        if (atParentLimit(*child)) {
            blocked.clear();  // evaluated again when the child loses a parent
            continue;
        }
        const std::vector<ElementId> parents = parentIds(*child);
        CandidateRow& row = rowFor(toId, parents);
        std::optional<double> before;
        bool scored = false;
        std::erase_if(blocked, [&](ElementId parentId) {
            BnNode* parent = net_.findBnNode(parentId);
            if (parent == nullptr || parent->noChildren() ||
                edgeBetween(*parent, *child) != nullptr) {
                return true;  // the trial edge could not be added
            }
            if (additionClosesCycle(parentId, toId)) {
                return false;
            }
            if (!scored) {
                before = familyScore(toId, parents);
                scored = true;
            }
            const std::optional<double> after =
                before ? addedScore(row, toId, parents, parentId) : std::nullopt;
            if (after) {
                offer({parentId, toId, MoveKind::AddEdge, *after - *before});
            }
            return true;
        });
    }
}

Move StructureSearch::chooseMove(double currentScore) {
    if (heap_.empty()) {
        return {};
    }
    const Move best = heap_.top();
    const double scale = std::fabs(currentScore);
    if (best.delta < 0 || std::fabs(best.delta / currentScore) <= kTieTolerance) {
        return {};
    }
    std::vector<Move> tied{heap_.pop()};
    while (!heap_.empty() && (best.delta - heap_.top().delta) / scale <= kTieTolerance) {
        tied.push_back(heap_.pop());
    }
    const std::size_t chosen =
        tied.size() < 2
            ? 0
            : static_cast<std::size_t>(randomInt(0, static_cast<std::int64_t>(tied.size()) - 1));
    for (std::size_t i = 0; i < tied.size(); ++i) {
        if (i != chosen) {
            heap_.push(tied[i]);
        }
    }
    return tied[chosen];
}

CanvasEdge* StructureSearch::addTrialEdge(BnNode& from, BnNode& to) {
    auto edge = std::make_unique<CanvasEdge>();
    CanvasEdge* raw = edge.get();
    if (!edge->setTo(&to) || !edge->setFrom(&from) || !net_.addEdge(std::move(edge))) {
        return nullptr;
    }
    return raw;
}

// The first of the re-estimation tests that fires: for each parent of child in parent order
// (leaving out skip), then for extra, a missing value, then the linear-parent flag.
ApplyResult StructureSearch::reestimationNeed(const BnNode& child, const BnNode* skip,
                                              const BnNode* extra) const {
    const CaseTable* cases = net_.caseTable.get();
    const auto test = [&](const BnNode& q) {
        if (hasMissing(q)) {
            return ApplyResult::NeedsReestimation;
        }
        return q.linearParent ? ApplyResult::LinearParentTouched : ApplyResult::Applied;
    };
    if (cases != nullptr && cases->allIntervened(child.id())) {
        return ApplyResult::Applied;
    }
    for (const BnNode* parent : child.parentNodes()) {
        if (parent == skip) {
            continue;
        }
        if (const ApplyResult r = test(*parent); r != ApplyResult::Applied) {
            return r;
        }
    }
    return extra != nullptr ? test(*extra) : ApplyResult::Applied;
}

bool StructureSearch::hasMissing(const BnNode& node) const {
    const CaseTable* cases = net_.caseTable.get();
    if (cases == nullptr) {
        return false;
    }
    // A column scan per test would cost the cases' count for every proposed move.
    if (cases != missingKnownFor_) {
        missingById_ = missingByNode(net_, 0);
        missingKnownFor_ = cases;
    }
    return node.id() < missingById_.size() ? missingById_[node.id()] != 0
                                           : cases->hasMissing(node.id());
}

ApplyResult StructureSearch::predictApply(const Move& move) {
    BnNode* from = net_.findBnNode(move.fromId);
    BnNode* to = net_.findBnNode(move.toId);
    if (from == nullptr || to == nullptr) {
        return ApplyResult::Rejected;
    }
    // The tests of applyMove, on the structure the move would make.
    const auto finish = [&](ApplyResult need, const BnNode& child) {
        if (need != ApplyResult::Applied) {
            return need;
        }
        return hasMissing(child) ? ApplyResult::NeedsReestimation : ApplyResult::Applied;
    };
    switch (move.kind) {
        case MoveKind::AddEdge: {
            if (to->noParents() || forbids(*from, *to, MoveKind::AddEdge) || from->noChildren() ||
                edgeBetween(*from, *to) != nullptr || atParentLimit(*to) ||
                passesCellCap(*to, *from)) {
                return ApplyResult::Rejected;
            }
            if (additionClosesCycle(from->id(), to->id())) {
                return ApplyResult::Rejected;
            }
            return finish(reestimationNeed(*to, nullptr, from), *to);
        }
        case MoveKind::DeleteEdge: {
            if (forbids(*from, *to, MoveKind::DeleteEdge) || edgeBetween(*from, *to) == nullptr) {
                return ApplyResult::Rejected;
            }
            return finish(reestimationNeed(*to, from, from), *to);
        }
        case MoveKind::ReverseEdge: {
            const GraphEdge* edge = edgeBetween(*from, *to);
            if (from->noParents() || forbids(*from, *to, MoveKind::ReverseEdge) ||
                edge == nullptr || to->noChildren() || atParentLimit(*from) ||
                passesCellCap(*from, *to)) {
                return ApplyResult::Rejected;
            }
            if (reversalClosesCycle(*from, *to)) {
                return ApplyResult::Rejected;
            }
            const ApplyResult child = reestimationNeed(*to, from, from);
            if (child != ApplyResult::Applied) {
                return child;
            }
            if (hasMissing(*to)) {
                return ApplyResult::NeedsReestimation;
            }
            return finish(reestimationNeed(*from, nullptr, to), *from);
        }
    }
    return ApplyResult::Rejected;
}

std::vector<StoredNetwork::Edge> StructureSearch::edgesAfter(const Move& move) const {
    std::vector<StoredNetwork::Edge> edges;
    edges.reserve(net_.edgeCount() + 1);
    for (const CanvasEdge* edge : net_.canvasEdges()) {
        const StoredNetwork::Edge pair{edge->from()->id(), edge->to()->id()};
        if (pair == StoredNetwork::Edge{move.fromId, move.toId}) {
            if (move.kind == MoveKind::DeleteEdge) {
                continue;
            }
            if (move.kind == MoveKind::ReverseEdge) {
                edges.emplace_back(move.toId, move.fromId);
                continue;
            }
        }
        edges.push_back(pair);
    }
    if (move.kind == MoveKind::AddEdge) {
        edges.emplace_back(move.fromId, move.toId);
    }
    return edges;
}

std::optional<double> StructureSearch::observedNetworkScore(const StoredNetwork& structure,
                                                            PriorSetting prior) {
    std::vector<std::vector<ElementId>> parents(static_cast<std::size_t>(net_.lastNodeId()) + 1);
    for (const auto& [fromId, toId] : structure.edges()) {
        if (toId >= parents.size()) {
            return std::nullopt;
        }
        parents[toId].push_back(fromId);
    }
    double total = 0.0;
    for (const BnNode* node : net_.bnNodes()) {
        const std::optional<CachedScore> family =
            scoreFamily(node->id(), parents[node->id()], prior);
        if (!family || !family->score || !family->parameterFree) {
            return std::nullopt;
        }
        total += *family->score;
    }
    return total;
}

ApplyResult StructureSearch::applyMove(const Move& move) {
    // The admissibility tests and the re-estimation need do not depend on the tables: decide
    // them on the structure as it is, then make the change. Only a failed table rebuild can
    // still reject it, and then the structure is put back.
    const ApplyResult result = predictApply(move);
    if (result == ApplyResult::Rejected) {
        return result;
    }
    BnNode& from = *net_.findBnNode(move.fromId);
    BnNode& to = *net_.findBnNode(move.toId);
    ancestors();
    // A rejection after a change restores the edges; the index is then simply rebuilt.
    const auto reject = [this] {
        ancestors_.invalidate();
        return ApplyResult::Rejected;
    };
    switch (move.kind) {
        case MoveKind::AddEdge: {
            CanvasEdge* edge = addTrialEdge(from, to);
            if (edge == nullptr) {
                return reject();
            }
            if (!rebuild(to)) {
                net_.deleteEdge(edge);
                return reject();
            }
            ancestors_.edgeAdded(net_, from.id(), to.id());
            newTails_.push_back(from.id());
            return result;
        }
        case MoveKind::DeleteEdge: {
            net_.deleteEdge(edgeBetween(from, to));
            if (!rebuild(to)) {
                addTrialEdge(from, to);
                return reject();
            }
            ancestors_.edgeRemoved(net_, to.id());
            return result;
        }
        case MoveKind::ReverseEdge: {
            net_.deleteEdge(edgeBetween(from, to));
            CanvasEdge* reversed = addTrialEdge(to, from);
            if (reversed == nullptr || !rebuild(from) || !rebuild(to)) {
                if (reversed != nullptr) {
                    net_.deleteEdge(reversed);
                }
                addTrialEdge(from, to);
                return reject();
            }
            // No row below `to` depends on the new edge into `from` (an ancestor of `to`), so
            // the index can take the removal first and then the addition.
            ancestors_.edgeRemoved(net_, to.id());
            ancestors_.edgeAdded(net_, to.id(), from.id());
            newTails_.push_back(to.id());
            return result;
        }
    }
    return ApplyResult::Rejected;
}

bool sameStructure(const BayesNet& net, const StoredNetwork& stored) {
    if (net.edgeCount() != stored.edgeCount()) {
        return false;
    }
    for (const StoredNetwork::Edge& edge : stored.edges()) {
        const ElementId fromId = edge.first;
        const BnNode* to = net.findBnNode(edge.second);
        if (to == nullptr) {
            return false;
        }
        const bool present =
            std::any_of(to->inList().begin(), to->inList().end(),
                        [fromId](const GraphEdge* e) { return e->from()->id() == fromId; });
        if (!present) {
            return false;
        }
    }
    return true;
}

}  // namespace quillmap
