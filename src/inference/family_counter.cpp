/*
 * Counts a network's cases into family tables and scores families from such counts. A lookup per
 * member turns a case's codes into cell offsets or marks, and their sum tells whether the case is
 * tallied, needs a posterior or is dropped. Posteriors come from cached joints and marginals of
 * the case's components where possible, and countings into a table fall back to elimination over
 * the network. For trying many candidate parents on one child, prepareRow stores the shared part
 * of the sums and the row scores add the candidate's share. The methods share scratch members, so
 * calls on one counter must not overlap.
 */
#include "inference/family_counter.h"

#include <algorithm>

#include "inference/case_components.h"

namespace quillmap {

namespace {

// Marks added to a case's cell index: a missing member sends the case to the posterior path, an
// intervened child drops it. They are far above any cell index (< 2^32) and cannot overflow.
constexpr std::uint64_t kMissingMark = std::uint64_t{1} << 40;
// Missing marks add up when several members are missing, and 4096 of them would reach this value;
// with fewer, the sum stays below it. Being the larger mark, it also wins when a dropped case has
// missing parents as well.
constexpr std::uint64_t kSkipMark = std::uint64_t{1} << 52;
// Cases summed at a time by walkCases, which keeps its buffer of cell sums this short however many
// cases there are.
constexpr std::size_t kBlock = 1024;

}  // namespace

// cacheCells bounds the table cells kept for cases with missing values. With 0 the cache is not
// built: addPosteriors eliminates for each case it is given, and rowFamilyScoreWithPosteriors
// gives no score.
FamilyCounter::FamilyCounter(const BayesNet& net, std::uint64_t cacheCells)
    : net_(net), cacheCells_(cacheCells) {}

FamilyCounter::~FamilyCounter() = default;

// Built once, on first need, from the network as it then stands. Each case with missing values is
// split into components; joints that fit the budget are kept, then the members' marginals, and for
// a case with a component left out, possibly an entered copy that can answer later questions about
// it.
bool FamilyCounter::prepareCache() {
    if (cacheReady_) {
        return true;
    }
    cacheReady_ = true;
    const CaseTable& cases = *net_.caseTable;
    // -1 means no entry: the case has nothing missing or could not be split.
    cachedCaseOf_.assign(cases.caseCount(), -1);
    CaseComponents components(net_, false, kLargestCachedJoint);
    std::uint64_t used = 0;
    for (std::size_t c = 0; c < cases.caseCount(); ++c) {
        // A case that cannot be split is left to elimination, which reports why it fails.
        if (!components.enter(cases, c) || components.missingCount() == 0) {
            continue;
        }
        CachedCase cached;
        for (std::size_t k = 0; k < components.componentCount(); ++k) {
            const Potential* joint = components.componentJoint(k);
            std::uint32_t index = kNotCached;
            // A joint over the budget is passed by without ending the search, so a smaller one may
            // still fit. With a budget of 100 and 90 used, a joint of 20 cells stays out and a
            // later one of 10 goes in.
            if (joint != nullptr && used + joint->cellCount() <= cacheCells_) {
                used += joint->cellCount();
                // Read before emplace_back grows the list, so the size is the index the new joint
                // will have.
                index = static_cast<std::uint32_t>(cached.joints.size());
                components.takeComponentJoint(k, cached.joints.emplace_back());
            }
            cached.jointOf.push_back(index);
            for (ElementId id : components.componentMembers(k)) {
                cached.componentOf.emplace_back(id, static_cast<std::uint32_t>(k));
            }
        }
        // forEachPosteriorCell finds members here by binary search on the id. marginalAt is filled
        // in this same order below, so sorting has to come first.
        std::sort(cached.componentOf.begin(), cached.componentOf.end());
        // Each member's own marginal, summed from its joint once rather than per family. A
        // component too large for one joint gives its members' marginals from its calibrated
        // cliques, so that a family holding one of its members still takes the product path.
        for (const auto& [id, component] : cached.componentOf) {
            const Variable single[] = {net_.findBnNode(id)->variable()};
            const std::uint32_t joint = cached.jointOf[component];
            const bool taken =
                joint != kNotCached
                    ? marginal_.build(single) && cached.joints[joint].marginaliseInto(marginal_)
                    : used + single[0].stateCount <= cacheCells_ &&
                          marginal_.build(single, components.evidence()) &&
                          components.posterior(marginal_);
            if (!taken) {
                // The placeholder keeps marginalAt parallel to componentOf; skipping the entry
                // would shift the marginals of the members after it.
                cached.marginalAt.push_back(kNotCached);
                continue;
            }
            // Marginals taken from the cliques are charged to the budget by their state count;
            // those summed from a kept joint are not.
            if (joint == kNotCached) {
                used += single[0].stateCount;
            }
            cached.marginalAt.push_back(static_cast<std::uint32_t>(cached.marginals.size()));
            cached.marginals.insert(cached.marginals.end(), marginal_.values().begin(),
                                    marginal_.values().end());
        }
        EnteredCase entered;
        const bool large = std::find(cached.jointOf.begin(), cached.jointOf.end(), kNotCached) !=
                           cached.jointOf.end();
        // An entered case holds a whole CaseComponents of its own, so their number is capped. A
        // case past the cap, or one that cannot be entered, keeps a null pointer, which
        // enteredMarginal answers with null.
        if (large && enteredCount_ < kMaxEnteredCases) {
            entered.components = std::make_unique<CaseComponents>(net_, true);
            if (entered.components->enter(cases, c)) {
                ++enteredCount_;
            } else {
                entered.components.reset();
            }
        }
        // cachedCases_ and enteredCases_ grow together, so one index serves both.
        // forEachPosteriorCell relies on this when it asks for the entered case that belongs to a
        // cached one.
        cachedCaseOf_[c] = static_cast<std::int32_t>(cachedCases_.size());
        cachedCases_.push_back(std::move(cached));
        enteredCases_.push_back(std::move(entered));
    }
    return true;
}

// The return value is true on both paths; done says whether the posterior was added. When it stays
// false the table is unchanged and the caller has to eliminate.
bool FamilyCounter::addCachedPosterior(std::size_t caseIndex, FamilyTable& table, bool& done) {
    done = false;
    const std::int32_t entry = cachedCaseOf_[caseIndex];
    if (entry < 0) {
        return true;
    }
    done = addProductPosterior(caseIndex, cachedCases_[static_cast<std::size_t>(entry)],
                               table.values());
    return true;
}

// Reads the family from family_, familyStrides_ and familyColumns_, which the caller must have set
// for the table that counts belongs to.
bool FamilyCounter::addProductPosterior(std::size_t caseIndex, const CachedCase& cached,
                                        std::span<double> counts) {
    return forEachPosteriorCell(caseIndex, cached,
                                [counts](std::uint64_t cell, double value) { counts[cell] += value; });
}

// The joint marginal of missingMembers_[first, last), which must belong to one component, or null
// when the entered case cannot give it. The result points into a memo that a later call may clear,
// so it has to be copied before the next request.
const std::vector<double>* FamilyCounter::enteredMarginal(std::size_t cachedIndex,
                                                          std::size_t first, std::size_t last) {
    EnteredCase& entered = enteredCases_[cachedIndex];
    if (!entered.components) {
        return nullptr;
    }
    // The members arrive sorted by id within their component, so the same set gives the same key
    // whichever family asks.
    memoKey_.clear();
    marginalScope_.clear();
    for (std::size_t k = first; k < last; ++k) {
        memoKey_.push_back(missingMembers_[k].id);
        marginalScope_.push_back({missingMembers_[k].id, missingMembers_[k].states});
    }
    if (const auto it = entered.marginals.find(memoKey_); it != entered.marginals.end()) {
        return &it->second;
    }
    if (!marginal_.build(marginalScope_, entered.components->evidence()) ||
        !entered.components->posterior(marginal_)) {
        return nullptr;
    }
    if (memoCells_ + marginal_.cellCount() > kMaxMemoCells) {
        // Past the bound the memos start again: the sets asked for lately are asked again.
        for (EnteredCase& e : enteredCases_) {
            // The memos of all entered cases share one bound, so they are cleared together and the
            // count restarts from zero. This comes before the new entry is stored, which keeps the
            // pointer returned below valid.
            e.marginals.clear();
        }
        memoCells_ = 0;
    }
    memoCells_ += marginal_.cellCount();
    const auto [it, inserted] = entered.marginals.emplace(
        memoKey_, std::vector<double>(marginal_.values().begin(), marginal_.values().end()));
    return &it->second;
}

// Calls emit with a table cell and its probability for each combination of the missing members'
// states. All checks come before the first emit, so false means nothing was emitted and the caller
// may work out the case another way without counting it twice. cached must be an element of
// cachedCases_ itself, not a copy, because its position there selects the entered case.
template <typename Emit>
bool FamilyCounter::forEachPosteriorCell(std::size_t caseIndex, const CachedCase& cached,
                                         Emit&& emit) {
    // Members of different components are independent given the case: each cell of the
    // posterior is 1.0 times the marginal of each component's missing members, in ascending
    // component order, added once into its table cell. A component with one missing member
    // gives that member's cached marginal; one with several, their joint marginal summed
    // from the cached joint.
    std::uint64_t base = 0;
    missingMembers_.clear();
    for (std::size_t i = 0; i < family_.size(); ++i) {
        const Variable& v = family_[i];
        const CaseTable::StoredCode code = familyColumns_[i][caseIndex];
        if (code != 0) {
            const std::uint32_t state = stateIndexOf(code);
            // planLookups marks an out of range code as missing, which is how such a case gets
            // this far.
            if (state >= v.stateCount) {
                return false;
            }
            // Observed members fix their part of the cell index; the missing ones move away from
            // this base later.
            base += state * familyStrides_[i];
            continue;
        }
        const auto it = std::lower_bound(cached.componentOf.begin(), cached.componentOf.end(), v.id,
                                         [](const std::pair<ElementId, std::uint32_t>& e,
                                            ElementId id) { return e.first < id; });
        // The member is missing, but the split of the case did not list it, so there is no
        // marginal to use.
        if (it == cached.componentOf.end() || it->first != v.id) {
            return false;
        }
        const std::uint32_t at =
            cached.marginalAt[static_cast<std::size_t>(it - cached.componentOf.begin())];
        missingMembers_.push_back({it->second, v.id, familyStrides_[i], v.stateCount, at, 0, 0});
    }
    if (missingMembers_.empty()) {
        return false;
    }
    if (missingMembers_.size() == 1) {
        // The usual case: one member missing, its own marginal.
        const MissingMember& only = missingMembers_.front();
        if (only.marginalAt == kNotCached ||
            std::size_t{only.marginalAt} + only.states > cached.marginals.size()) {
            return false;
        }
        const double* marginal = cached.marginals.data() + only.marginalAt;
        // With base 4, stride 3 and the marginal 0.2, 0.8, cell 4 gets 0.2 and cell 7 gets 0.8.
        for (std::uint32_t s = 0; s < only.states; ++s) {
            emit(base + s * only.stride, 1.0 * marginal[s]);
        }
        return true;
    }
    // Brings the members of a component together as one run, with ids ascending inside it. The
    // grouping loop, the marginal's layout and the memo key depend on that order; the table
    // strides travel with the members, so leaving family order does no harm.
    std::sort(missingMembers_.begin(), missingMembers_.end(),
              [](const MissingMember& a, const MissingMember& b) {
                  return a.component != b.component ? a.component < b.component : a.id < b.id;
              });
    // Each group's marginal, one after another in groupValues_.
    groupValues_.clear();
    groupStarts_.clear();
    for (std::size_t first = 0; first < missingMembers_.size();) {
        const std::uint32_t component = missingMembers_[first].component;
        std::size_t last = first + 1;
        while (last < missingMembers_.size() && missingMembers_[last].component == component) {
            ++last;
        }
        const std::size_t group = groupStarts_.size();
        groupStarts_.push_back(groupValues_.size());
        MissingMember& only = missingMembers_[first];
        const std::uint32_t joint = cached.jointOf[component];
        // A lone member can use its stored marginal even when its component's joint was too large
        // to keep. Its values lie one after another, hence the group stride of 1.
        if (last == first + 1 && only.marginalAt != kNotCached) {
            if (std::size_t{only.marginalAt} + only.states > cached.marginals.size()) {
                return false;
            }
            const double* marginal = cached.marginals.data() + only.marginalAt;
            groupValues_.insert(groupValues_.end(), marginal, marginal + only.states);
            only.group = group;
            only.groupStride = 1;
        } else if (joint != kNotCached) {
            marginalScope_.clear();
            for (std::size_t k = first; k < last; ++k) {
                marginalScope_.push_back({missingMembers_[k].id, missingMembers_[k].states});
            }
            if (!marginal_.build(marginalScope_) ||
                !cached.joints[joint].marginaliseInto(marginal_)) {
                return false;
            }
            // The strides are asked of the marginal table rather than assumed, since they must
            // match the order in which its values are copied below.
            for (std::size_t k = first; k < last; ++k) {
                MissingMember& member = missingMembers_[k];
                member.group = group;
                member.groupStride =
                    marginal_.stride(static_cast<std::uint32_t>(marginal_.positionOf(member.id)));
            }
            groupValues_.insert(groupValues_.end(), marginal_.values().begin(),
                                marginal_.values().end());
        } else {
            // No joint kept: the members' joint from the case entered for its large
            // components, or else the caller eliminates over the network.
            const std::vector<double>* values = enteredMarginal(
                static_cast<std::size_t>(&cached - cachedCases_.data()), first, last);
            if (values == nullptr) {
                return false;
            }
            // Laid out as a table over the members in id order: the last one fastest.
            std::uint64_t stride = 1;
            // For members of 2 and 3 states the last gets stride 1 and the first stride 3,
            // covering six values.
            for (std::size_t k = last; k-- > first;) {
                missingMembers_[k].group = group;
                missingMembers_[k].groupStride = stride;
                stride *= missingMembers_[k].states;
            }
            // Copied at once, because the request for the next group may clear the memo that holds
            // these values.
            groupValues_.insert(groupValues_.end(), values->begin(), values->end());
        }
        first = last;
    }
    // Every combination of the missing members' states, odometer style.
    std::vector<std::uint32_t>& states = odometer_;
    states.assign(missingMembers_.size(), 0);
    groupCells_.assign(groupStarts_.size(), 0);
    while (true) {
        // Each member's state counts twice: by its table stride towards the target cell, and by
        // its group stride towards the place in its component's marginal.
        std::uint64_t cell = base;
        std::fill(groupCells_.begin(), groupCells_.end(), 0);
        for (std::size_t k = 0; k < missingMembers_.size(); ++k) {
            const MissingMember& member = missingMembers_[k];
            cell += states[k] * member.stride;
            groupCells_[member.group] += states[k] * member.groupStride;
        }
        double value = 1.0;
        // Two components at 0.6 and 0.5 for the current states give this cell 0.3.
        for (std::size_t g = 0; g < groupStarts_.size(); ++g) {
            value *= groupValues_[groupStarts_[g] + groupCells_[g]];
        }
        emit(cell, value);
        std::size_t k = 0;
        // The first member turns fastest; on reaching its state count it goes back to 0 and
        // carries into the next. Members of 2 and 3 states give six combinations, and a carry out
        // of the last member ends the loop.
        while (k < states.size() && ++states[k] == missingMembers_[k].states) {
            states[k] = 0;
            ++k;
        }
        if (k == states.size()) {
            return true;
        }
    }
}

// Scans the case table once and keeps column pointers and largest codes from it, so the table must
// not change while the counter is in use. prepareRow, count and the scores reach this through
// planLookups.
bool FamilyCounter::prepare() {
    if (prepared_) {
        return true;
    }
    const CaseTable& cases = *net_.caseTable;
    missingColumn_.assign(cases.caseCount(), 0);
    // Indexed by node id. A node without a column keeps 0, which gives it a lookup of one entry,
    // for the missing code.
    maxCode_.assign(static_cast<std::size_t>(net_.lastNodeId()) + 1, 0);
    for (const BnNode* node : net_.bnNodes()) {
        const std::span<const CaseTable::StoredCode> column = cases.column(node->id());
        if (column.empty()) {
            continue;
        }
        boundColumns_.emplace_back(node->id(), column.data());
        std::uint32_t largest = 0;
        for (CaseTable::StoredCode code : column) {
            // Codes can be negative, for values set by intervention, and the lookups must reach
            // equally far on both sides of zero.
            largest = std::max<std::uint32_t>(largest,
                                              static_cast<std::uint32_t>(code < 0 ? -code : code));
        }
        maxCode_[node->id()] = largest;
    }
    prepared_ = true;
    return true;
}

// A node without data gets a column of zeros, so the counting loops read it as missing in every
// case and need no separate branch.
const CaseTable::StoredCode* FamilyCounter::columnOf(ElementId id) {
    const std::span<const CaseTable::StoredCode> column = net_.caseTable->column(id);
    return column.empty() ? missingColumn_.data() : column.data();
}

// The order matters: countObserved clears the table and lists the cases that addPosteriors then
// adds on top.
bool FamilyCounter::count(ElementId childId, FamilyTable& table) {
    return countObserved(childId, table, slowCases_) && addPosteriors(table, slowCases_);
}

// Adds to whatever the table already holds. On false, the posteriors of earlier cases may already
// be in it, so the table must not be used.
bool FamilyCounter::addPosteriors(FamilyTable& table, const std::vector<std::uint32_t>& cases) {
    if (cases.empty()) {
        return true;
    }
    // The family in list order: the table gave positions from the end of the list.
    family_.clear();
    familyStrides_.clear();
    familyColumns_.clear();
    for (std::uint32_t p = table.freeCount(); p-- > 0;) {
        family_.push_back({table.idAt(p), table.cardinality(p)});
        familyStrides_.push_back(table.stride(p));
        familyColumns_.push_back(columnOf(table.idAt(p)));
    }
    if (cacheCells_ > 0 && !prepareCache()) {
        return false;
    }
    for (std::uint32_t caseIndex : cases) {
        bool done = false;
        if (cacheCells_ > 0 && !addCachedPosterior(caseIndex, table, done)) {
            return false;
        }
        // Elimination serves the cases that the cache does not hold or cannot answer for this
        // family.
        if (!done && !addPosterior(caseIndex, table)) {
            return false;
        }
    }
    return true;
}

// Prepares layout_ for walkCases: for each member, its column and a table from code to cell
// offset. A code's state is its absolute value less 1. With 3 states and stride 2, codes 1, 2 and
// 3 give 0, 2 and 4. Fails without loaded data, for an unknown id, or when the child is not among
// the ids.
bool FamilyCounter::planLookups(ElementId childId, std::span<const ElementId> ids,
                                std::span<const std::uint32_t> cardinalities,
                                std::span<const std::uint64_t> strides) {
    if (!net_.caseTable || net_.dataState != DataState::Loaded || !prepare()) {
        return false;
    }
    const std::size_t members = ids.size();
    layout_.resize(members);
    std::size_t lookupSize = 0;
    bool hasChild = false;
    for (ElementId id : ids) {
        if (id >= maxCode_.size() || net_.findNode(id) == nullptr) {
            return false;
        }
        hasChild = hasChild || id == childId;
        // One entry for each code from minus the largest to plus the largest, and one for 0: a
        // largest code of 3 takes seven.
        lookupSize += 2 * static_cast<std::size_t>(maxCode_[id]) + 1;
    }
    if (!hasChild) {
        return false;
    }
    // Sized in full before pointers into it are taken; growing it inside the loop below would
    // leave those of earlier members dangling. For the same reason layout_ holds only until the
    // next plan.
    lookup_.resize(lookupSize);
    std::size_t offset = 0;
    for (std::size_t p = 0; p < members; ++p) {
        const ElementId id = ids[p];
        const auto span = static_cast<std::int64_t>(maxCode_[id]);
        // Points at the middle of the member's stretch, so that a negative code can be used as an
        // index directly.
        std::uint64_t* lookup = lookup_.data() + offset + static_cast<std::size_t>(span);
        for (std::int64_t code = -span; code <= span; ++code) {
            const auto state = static_cast<std::uint64_t>((code < 0 ? -code : code) - 1);
            if (code == 0 || state >= cardinalities[p]) {
                lookup[code] = kMissingMark;  // a state out of range fails in the posterior
            } else if (code < 0 && id == childId) {
                // A child value set by intervention tells nothing about how the child depends on
                // its parents. A parent set that way still counts as observed and takes the
                // ordinary offset below.
                lookup[code] = kSkipMark;
            } else {
                lookup[code] = state * strides[p];
            }
        }
        layout_[p] = {columnOf(id), lookup};
        offset += 2 * static_cast<std::size_t>(span) + 1;
    }
    return true;
}

// Visits the cases in ascending order with the sum of their members' lookups, using the layout of
// the last planLookups. The sums are built member by member over a block, so the inner loop reads
// one column and one lookup at a time.
template <typename Visit>
void FamilyCounter::walkCases(Visit&& visit) {
    const std::size_t caseCount = net_.caseTable->caseCount();
    cellOfCase_.resize(kBlock);
    std::uint64_t* cells = cellOfCase_.data();
    for (std::size_t base = 0; base < caseCount; base += kBlock) {
        const std::size_t length = std::min(kBlock, caseCount - base);
        std::fill_n(cells, length, 0);
        for (const Member& member : layout_) {
            const CaseTable::StoredCode* codes = member.column + base;
            for (std::size_t i = 0; i < length; ++i) {
                cells[i] += member.lookup[codes[i]];
            }
        }
        for (std::size_t i = 0; i < length; ++i) {
            visit(base + i, cells[i]);
        }
    }
}

// Tallies the cases that are fully observed for this family into table, replacing its contents,
// and lists the others in needPosterior in ascending order. Cases with an intervened child go to
// neither.
bool FamilyCounter::countObserved(ElementId childId, FamilyTable& table,
                                  std::vector<std::uint32_t>& needPosterior) {
    // The strides must cover every member of the family, and a member fixed by evidence is not
    // among the free positions read below.
    if (table.hasEvidence()) {
        return false;
    }
    ids_.clear();
    cardinalities_.clear();
    strides_.clear();
    for (std::uint32_t p = 0; p < table.freeCount(); ++p) {
        ids_.push_back(table.idAt(p));
        cardinalities_.push_back(table.cardinality(p));
        strides_.push_back(table.stride(p));
    }
    if (!planLookups(childId, ids_, cardinalities_, strides_)) {
        return false;
    }
    table.fillZeros();
    tally_.assign(table.cellCount(), 0);
    needPosterior.clear();
    walkCases([&](std::size_t caseIndex, std::uint64_t cell) {
        // The marks lie far above real cells, so two comparisons sort a case: below the first mark
        // it is a cell, between the two a member is missing, and from the second on the case is
        // dropped.
        if (cell < kMissingMark) {
            ++tally_[cell];
        } else if (cell < kSkipMark) {
            needPosterior.push_back(static_cast<std::uint32_t>(caseIndex));
        }
    });
    std::span<double> counts = table.values();
    for (std::size_t cell = 0; cell < tally_.size(); ++cell) {
        counts[cell] = tally_[cell];
    }
    return true;
}

// Plans the lookups for a family that has no table yet and returns its cell count. A child of 2
// states with parents of 3 and 4 states gets strides 1 for the child, 2 for the last parent and 8
// for the first, 24 cells in all. Gives nothing for a member without states, a table past
// kMaxCellCount or a failed plan.
std::optional<std::uint64_t> FamilyCounter::layFamily(ElementId childId,
                                                      std::span<const Variable> parents,
                                                      const Variable& child) {
    // The layout of a family table: the child fastest, the first parent slowest.
    ids_.clear();
    cardinalities_.clear();
    strides_.clear();
    std::uint64_t cellCount = 1;
    const auto add = [&](const Variable& v) {
        // Dividing the limit instead of multiplying the count keeps the test itself from
        // overflowing.
        if (v.stateCount == 0 || cellCount > kMaxCellCount / v.stateCount) {
            return false;
        }
        ids_.push_back(v.id);
        cardinalities_.push_back(v.stateCount);
        strides_.push_back(cellCount);
        cellCount *= v.stateCount;
        return true;
    };
    if (child.id != childId || !add(child)) {
        return std::nullopt;
    }
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        if (!add(*it)) {
            return std::nullopt;
        }
    }
    if (!planLookups(childId, ids_, cardinalities_, strides_)) {
        return std::nullopt;
    }
    return cellCount;
}

// The family is given with its parents first and the child last. There is no score when a case
// needs a posterior, so a caller that gets none has to count the family with posteriors instead.
std::optional<double> FamilyCounter::observedFamilyScore(ElementId childId,
                                                         std::span<const Variable> family,
                                                         PriorSetting prior) {
    if (family.empty() || family.back().id != childId || prior < 0) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> cellCount =
        layFamily(childId, family.first(family.size() - 1), family.back());
    if (!cellCount) {
        return std::nullopt;
    }
    return scoreCountedCells(*cellCount, family.back().stateCount, prior, [this](auto&& visit) {
        walkCases([&visit](std::size_t /*caseIndex*/, std::uint64_t cell) { visit(cell); });
    });
}

// walk must call the visitor it is given once per case with the case's cell sum; r is the child's
// state count. Up to four cells per case plus 1024 are tallied densely, so 1000 cases allow 5024
// cells; beyond that the sparse tally takes over up to its own limit. One case with a missing
// member voids the score, while dropped cases are just left out.
template <typename Walk>
std::optional<double> FamilyCounter::scoreCountedCells(std::uint64_t cellCount, std::uint32_t r,
                                                       PriorSetting prior, Walk&& walk) {
    const std::size_t caseCount = net_.caseTable->caseCount();
    // A table of about the cases' size is tallied densely and summed block by block exactly as
    // familyScore sums a counted table, so both give the same bits.
    if (cellCount <= 4 * static_cast<std::uint64_t>(caseCount) + 1024) {
        bool observed = true;
        tally_.assign(cellCount, 0);
        walk([&](std::uint64_t cell) {
            if (cell < kMissingMark) {
                ++tally_[cell];
            } else if (cell < kSkipMark) {
                observed = false;
            }
        });
        if (!observed) {
            return std::nullopt;
        }
        return score_.ofTally(tally_, r, prior, caseCount);
    }
    // A larger table is scored from its counted cells alone.
    if (cellCount > CountedFamilyScore::kMaxSparseCells) {
        return std::nullopt;
    }
    // Clears the way for this family's cells, so it has to come before the walk that feeds them
    // in.
    score_.beginSparseTally(cellCount, r);
    bool observed = true;
    walk([&](std::uint64_t cell) {
        if (cell < kMissingMark) {
            score_.sparseTally(cell);
        } else if (cell < kSkipMark) {
            observed = false;
        }
    });
    const double score = score_.sparseTallyScore(cellCount, prior, caseCount);
    if (!observed) {
        return std::nullopt;
    }
    return score;
}

// Stores what is common to the scores of one child and parent set with different extra parents, so
// that a candidate costs one lookup per case instead of one per member. The parents must be in
// ascending id order, because placeInRow searches them by halving.
bool FamilyCounter::prepareRow(ElementId childId, std::span<const Variable> parents,
                               const Variable& child) {
    // Cleared first, so that a failure below cannot leave the previous row looking usable.
    row_.ready = false;
    const std::optional<std::uint64_t> cellCount = layFamily(childId, parents, child);
    if (!cellCount) {
        return false;
    }
    // faster[j]: the share of the child and of parents j.. in each case's cell; widths[j]: the
    // cells those members span, the stride a candidate placed before parent j takes.
    const std::size_t caseCount = net_.caseTable->caseCount();
    const std::size_t q = parents.size();
    row_.faster.assign((q + 1) * caseCount, 0);
    row_.widths.assign(q + 1, 0);
    row_.parentIds.clear();
    row_.parentStates.clear();
    for (const Variable& v : parents) {
        row_.parentIds.push_back(v.id);
        row_.parentStates.push_back(v.stateCount);
    }
    // Widths grow from the child outwards: a child of 2 states and parents of 3 and 4 states give
    // widths 24, 8 and 2.
    std::uint64_t width = child.stateCount;
    row_.widths[q] = width;
    // layFamily adds the child before the parents, so it is the first member of the layout.
    const Member& childMember = layout_[0];
    std::uint64_t* last = row_.faster.data() + q * caseCount;
    for (std::size_t i = 0; i < caseCount; ++i) {
        last[i] = childMember.lookup[childMember.column[i]];
    }
    for (std::size_t j = q; j-- > 0;) {
        // Parent j is member q - j of the layout (the child first, then the parents backwards).
        const Member& member = layout_[q - j];
        const std::uint64_t* above = row_.faster.data() + (j + 1) * caseCount;
        std::uint64_t* here = row_.faster.data() + j * caseCount;
        for (std::size_t i = 0; i < caseCount; ++i) {
            // Each row extends the one after it by a single parent, marks included, so the row for
            // j = 0 holds the complete cell sum of every case.
            here[i] = above[i] + member.lookup[member.column[i]];
        }
        width *= parents[j].stateCount;
        row_.widths[j] = width;
    }
    row_.childId = childId;
    row_.childStates = child.stateCount;
    row_.cellCount = *cellCount;
    row_.ready = true;
    if (cacheCells_ > 0) {
        prepareRowPosteriors();
    }
    return true;
}

// Needs the finished row sums and widths. When no case in the row lacks a value, slowOfCase stays
// empty, which the scoring reads as nothing kept.
void FamilyCounter::prepareRowPosteriors() {
    // In a case where a row member is missing and the candidate is observed, the posterior of
    // the missing members does not depend on the candidate (it is given every observed value):
    // its cells are kept here once per row, in the row's layout, and each candidate only
    // moves them by its own state.
    const std::size_t caseCount = net_.caseTable->caseCount();
    const std::size_t q = row_.parentIds.size();
    row_.slowOfCase.clear();
    row_.spans.clear();
    row_.cells.clear();
    row_.values.clear();
    const std::uint64_t* all = row_.faster.data();
    for (std::size_t i = 0; i < caseCount; ++i) {
        // Keeps the cases with a missing row member; those observed throughout and those with an
        // intervened child have no posterior to store.
        if (all[i] < kMissingMark || all[i] >= kSkipMark) {
            continue;
        }
        // The cache and the family description are set up at the first such case, so a fully
        // observed row does not pay for them.
        if (row_.slowOfCase.empty()) {
            if (!prepareCache()) {
                return;
            }
            row_.slowOfCase.assign(caseCount, -1);
            family_.clear();
            familyStrides_.clear();
            familyColumns_.clear();
            for (std::size_t j = 0; j < q; ++j) {
                family_.push_back({row_.parentIds[j], row_.parentStates[j]});
                // A parent's stride is the number of cells spanned by the child and the parents
                // after it, which is the width one place further on.
                familyStrides_.push_back(row_.widths[j + 1]);
                familyColumns_.push_back(columnOf(row_.parentIds[j]));
            }
            family_.push_back({row_.childId, row_.childStates});
            familyStrides_.push_back(1);
            familyColumns_.push_back(columnOf(row_.childId));
        }
        const std::int32_t entry = cachedCaseOf_[i];
        const std::size_t begin = row_.cells.size();
        const bool kept =
            entry >= 0 && forEachPosteriorCell(i, cachedCases_[static_cast<std::size_t>(entry)],
                                               [this](std::uint64_t cell, double value) {
                                                   row_.cells.push_back(cell);
                                                   row_.values.push_back(value);
                                               });
        // The case keeps -1 in slowOfCase, and the scoring then tries it anew for each candidate.
        if (!kept) {
            row_.cells.resize(begin);
            row_.values.resize(begin);
            continue;
        }
        // The case points to a span, and the span marks its stretch of cells and values, since
        // cases yield different numbers of them.
        row_.slowOfCase[i] = static_cast<std::int32_t>(row_.spans.size());
        row_.spans.emplace_back(begin, row_.cells.size());
    }
    // Each cell split where a candidate would enter, for every place it can take.
    const std::size_t entries = row_.cells.size();
    row_.fasterPart.resize((q + 1) * entries);
    row_.slowerPart.resize((q + 1) * entries);
    for (std::size_t p = 0; p <= q; ++p) {
        const std::uint64_t width = row_.widths[p];
        // For a place of width 8, cell 21 splits into a faster part of 5 and a slower part of 16.
        // Having both ready spares the divisions when a candidate is scored.
        for (std::size_t e = 0; e < entries; ++e) {
            const std::uint64_t cell = row_.cells[e];
            row_.fasterPart[p * entries + e] = cell % width;
            row_.slowerPart[p * entries + e] = cell - cell % width;
        }
    }
}

// Lets a caller tell whether the prepared row still serves this child and exactly these parents,
// in the same order. State counts and data are not compared.
bool FamilyCounter::rowFits(ElementId childId, std::span<const ElementId> parents) const {
    return row_.ready && row_.childId == childId &&
           std::equal(parents.begin(), parents.end(), row_.parentIds.begin(), row_.parentIds.end());
}

// The position that keeps the parents in id order once the candidate joins them. With parents 3
// and 7, candidate 5 takes place 1 and candidate 9 place 2, next to the child; candidate 7 is
// refused.
std::optional<std::size_t> FamilyCounter::placeInRow(ElementId candidateId) const {
    const auto place = static_cast<std::size_t>(
        std::lower_bound(row_.parentIds.begin(), row_.parentIds.end(), candidateId) -
        row_.parentIds.begin());
    if (place < row_.parentIds.size() && row_.parentIds[place] == candidateId) {
        return std::nullopt;
    }
    return place;
}

// Works like the lookups of planLookups but in a buffer of its own, which the next call
// overwrites. There is no skip mark: a candidate set by intervention counts as observed. The
// caller must have checked that the id lies within maxCode_.
const std::uint64_t* FamilyCounter::candidateLookup(const Variable& candidate,
                                                    std::uint64_t stride) {
    const auto span = static_cast<std::int64_t>(maxCode_[candidate.id]);
    candidateLookup_.resize(2 * static_cast<std::size_t>(span) + 1);
    std::uint64_t* lookup = candidateLookup_.data() + span;
    for (std::int64_t code = -span; code <= span; ++code) {
        const auto state = static_cast<std::uint64_t>((code < 0 ? -code : code) - 1);
        lookup[code] = code == 0 || state >= candidate.stateCount ? kMissingMark : state * stride;
    }
    return lookup;
}

// Scores the prepared family with candidate added as a parent, from observed cases alone. Gives
// nothing without a ready row, for a candidate that is already a parent, for a table too large, or
// when a case that is not dropped lacks a value.
std::optional<double> FamilyCounter::rowFamilyScore(const Variable& candidate, PriorSetting prior) {
    if (!row_.ready || prior < 0 || candidate.stateCount == 0 ||
        row_.cellCount > kMaxCellCount / candidate.stateCount || candidate.id >= maxCode_.size() ||
        net_.findNode(candidate.id) == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::size_t> candidatePlace = placeInRow(candidate.id);
    if (!candidatePlace) {
        return std::nullopt;  // already a parent
    }
    const std::size_t place = *candidatePlace;
    const std::uint64_t* lookup = candidateLookup(candidate, row_.widths[place]);
    const CaseTable::StoredCode* column = columnOf(candidate.id);
    const std::size_t caseCount = net_.caseTable->caseCount();
    const std::uint64_t* all = row_.faster.data();
    const std::uint64_t* faster = row_.faster.data() + place * caseCount;
    const std::uint64_t states = candidate.stateCount;
    // The slower parents' share moves up by the candidate's state count; the child's marks sit
    // in both `all` and `faster`, so their difference holds none.
    return scoreCountedCells(row_.cellCount * states, row_.childStates, prior, [&](auto&& visit) {
        for (std::size_t i = 0; i < caseCount; ++i) {
            // Take a case at row cell 21 with faster part 5 at width 8, and a candidate of 3
            // states in state 1. The new cell is 5 + 8 + 16 * 3 = 61.
            visit(faster[i] + lookup[column[i]] + (all[i] - faster[i]) * states);
        }
    });
}

// As rowFamilyScore, but cases with missing values add their posteriors. These come from the row's
// kept cells or from the cache, with no elimination behind them, so one case that neither can
// answer leaves the family without a score. tookPosteriors is meaningful when a score is returned.
std::optional<double> FamilyCounter::rowFamilyScoreWithPosteriors(const Variable& candidate,
                                                                  PriorSetting prior,
                                                                  bool& tookPosteriors) {
    tookPosteriors = false;
    if (!row_.ready || prior < 0 || candidate.stateCount == 0 || cacheCells_ == 0 ||
        row_.cellCount > kMaxCellCount / candidate.stateCount || candidate.id >= maxCode_.size() ||
        net_.findNode(candidate.id) == nullptr) {
        return std::nullopt;
    }
    const std::size_t caseCount = net_.caseTable->caseCount();
    const std::uint64_t states = candidate.stateCount;
    const std::uint64_t cellCount = row_.cellCount * states;
    // A table of about the cases' size is counted densely; a larger one by the cells the cases
    // reach.
    const bool dense = cellCount <= 4 * static_cast<std::uint64_t>(caseCount) + 1024;
    if (!dense && cellCount > CountedFamilyScore::kMaxSparseCells) {
        return std::nullopt;
    }
    const std::optional<std::size_t> candidatePlace = placeInRow(candidate.id);
    if (!candidatePlace) {
        return std::nullopt;  // already a parent
    }
    const std::size_t place = *candidatePlace;
    // A row without missing values has not built the cache, yet the candidate may bring missing
    // values of its own. If the cache is already there, this returns at once.
    if (!prepareCache()) {
        return std::nullopt;
    }
    // The family as the posterior path reads it: each member with its stride in the table of
    // [parents with the candidate in id order..., child], the child fastest.
    family_.clear();
    familyStrides_.clear();
    familyColumns_.clear();
    const auto member = [&](ElementId id, std::uint32_t stateCount, std::uint64_t stride) {
        family_.push_back({id, stateCount});
        familyStrides_.push_back(stride);
        familyColumns_.push_back(columnOf(id));
    };
    const std::size_t q = row_.parentIds.size();
    // Runs one step past the last parent, so that a candidate with the highest id is still placed
    // before the child.
    for (std::size_t j = 0; j <= q; ++j) {
        if (j == place) {
            member(candidate.id, candidate.stateCount, row_.widths[place]);
        }
        if (j < q) {
            // Parents ahead of the candidate vary more slowly, so their strides grow by its state
            // count. With row widths 24, 8 and 2 and a candidate of 3 states at place 1, the
            // strides are 24 for the first parent, 8 for the candidate and 2 for the second
            // parent.
            const std::uint64_t faster = row_.widths[j + 1] * (j < place ? states : 1);
            member(row_.parentIds[j], row_.parentStates[j], faster);
        }
    }
    member(row_.childId, row_.childStates, 1);

    const std::uint64_t* lookup = candidateLookup(candidate, row_.widths[place]);
    const CaseTable::StoredCode* column = columnOf(candidate.id);
    const std::uint64_t* all = row_.faster.data();
    const std::uint64_t* faster = row_.faster.data() + place * caseCount;
    // Counted as countObserved and addPosteriors count a family table: the observed cases
    // tallied, then each other case's posterior added in case order, so the cells carry the
    // same bits.
    const auto walk = [&](auto&& tally) {
        slowCases_.clear();
        for (std::size_t i = 0; i < caseCount; ++i) {
            const std::uint64_t row = all[i];
            if (row >= kSkipMark) {
                continue;  // the child was set by intervention
            }
            const std::uint64_t own = lookup[column[i]];
            // A value missing in the row or in the candidate alike sends the case to the
            // posteriors.
            if (row >= kMissingMark || own >= kMissingMark) {
                slowCases_.push_back(static_cast<std::uint32_t>(i));
                continue;
            }
            tally(faster[i] + own + (row - faster[i]) * states);
        }
    };
    const std::size_t entries = row_.cells.size();
    const std::uint64_t* fasterPart = row_.fasterPart.data() + place * entries;
    const std::uint64_t* slowerPart = row_.slowerPart.data() + place * entries;
    // Must run after walk, which fills slowCases_. The sums can depend on the order of adding, so
    // the cases are taken in their listed order.
    const auto addPosteriorsWith = [&](auto&& add) {
        for (std::uint32_t caseIndex : slowCases_) {
            const std::uint64_t own = lookup[column[caseIndex]];
            const std::int32_t kept = row_.slowOfCase.empty() ? -1 : row_.slowOfCase[caseIndex];
            // The kept cells hold when the candidate is observed in this case. If it is missing
            // too, its states have to join the combinations, and the full product below is needed.
            if (kept >= 0 && own < kMissingMark) {
                const auto [begin, end] = row_.spans[static_cast<std::size_t>(kept)];
                for (std::size_t e = begin; e < end; ++e) {
                    // The same shift as for an observed case, applied to each kept cell; the
                    // probability stays as it is.
                    add(fasterPart[e] + own + slowerPart[e] * states, row_.values[e]);
                }
                continue;
            }
            // This path reads the family set up above, which includes the candidate.
            const std::int32_t entry = cachedCaseOf_[caseIndex];
            if (entry < 0 ||
                !forEachPosteriorCell(caseIndex, cachedCases_[static_cast<std::size_t>(entry)],
                                      add)) {
                return false;
            }
        }
        return true;
    };
    if (dense) {
        tally_.assign(cellCount, 0);
        walk([this](std::uint64_t cell) { ++tally_[cell]; });
        // Posteriors are fractions, so the finished tally moves into counts_ before they are
        // added.
        counts_.assign(tally_.begin(), tally_.end());
        if (!addPosteriorsWith([this](std::uint64_t cell, double value) { counts_[cell] += value; })) {
            return std::nullopt;
        }
        tookPosteriors = !slowCases_.empty();
        return score_.ofCounts(counts_, row_.childStates, prior, caseCount);
    }
    CountedFamilyScore& sparse = score_;
    // Starts the sparse counts afresh; tallies and posteriors then go into the same set of cells,
    // observed cases first, as in the dense branch.
    sparse.beginCounts(cellCount, row_.childStates);
    walk([&sparse](std::uint64_t cell) { sparse.tally(cell); });
    const bool added =
        addPosteriorsWith([&sparse](std::uint64_t cell, double value) { sparse.add(cell, value); });
    tookPosteriors = !slowCases_.empty();
    const double score = sparse.sparseCountsScore(cellCount, prior, caseCount);
    if (!added) {
        return std::nullopt;
    }
    return score;
}

// Eliminates over the network for one case and adds the posterior of family_ to table. The
// evidence is taken from all bound columns, not just the family's, because values elsewhere in the
// network also bear on the missing members.
bool FamilyCounter::addPosterior(std::size_t caseIndex, FamilyTable& table) {
    evidence_.clear();
    intervened_.clear();
    for (const auto& [id, column] : boundColumns_) {
        const CaseTable::StoredCode code = column[caseIndex];
        if (code != 0) {
            evidence_.set(id, stateIndexOf(code));
        }
        // An intervened value is listed in addition to being evidence, so the eliminator receives
        // both the state and the fact that it was set from outside.
        if (code < 0) {
            intervened_.push_back(id);
        }
    }
    // The posterior table is built with the case's evidence, which leaves the missing members
    // free; addInto then places its cells among those of the full family table. The chain stops at
    // the first step that fails, before table is touched.
    return posterior_.build(family_, evidence_) &&
           eliminator_.posterior(net_, family_, evidence_, intervened_, posterior_) &&
           posterior_.addInto(table);
}

// For a single family. The counter and the column scan behind it are made anew on each call, so
// counting many families is cheaper with one FamilyCounter kept for them all.
bool countFamily(const BayesNet& net, ElementId childId, FamilyTable& table) {
    FamilyCounter counter(net);
    return counter.count(childId, table);
}

}  // namespace quillmap
