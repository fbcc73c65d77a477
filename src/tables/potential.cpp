/*
 * Holds tables of doubles over discrete variables, some free and some fixed by evidence, and moves
 * values between them. Building a table sets its positions, strides and sorted id lists, which the
 * lookups and transfers then rely on. A transfer first turns the two layouts into a CellWalk and
 * then runs one arithmetic operation over it, so no cell index is decoded on the way.
 * Multiplication walks the target's cells, while marginalising and adding walk the source's. These
 * write into a target that is already built; restrict lays out its target itself.
 */
#include "tables/potential.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/number_format.h"
#include "common/token_reader.h"
#include "tables/cell_walk.h"
#include "tables/saturated_cells.h"

namespace quillmap {

namespace {

// Both lists must be in ascending order for std::includes, which is why scope_ and freeVars_ are
// sorted again after every change to their ids.
bool isSubset(const std::vector<VariableId>& part, const std::vector<VariableId>& whole) {
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

}  // namespace

// Side A of the walk is the target and side B the source. A source variable that the target lacks
// gets target stride 0, so its states add up in one cell. With source X (2 states, stride 1) and Y
// (3 states, stride 2) and a target over Y alone, the dimensions are (2, 0, 1) and (3, 1, 2), and
// source cell 5 (X=1, Y=2) lands in target cell 2.
CellWalk planScatter(const Potential& source, const Potential& target) {
    CellWalk walk;
    for (std::uint32_t p = 0; p < source.freeCount(); ++p) {
        const VariableId id = source.idAt(p);
        const std::int32_t targetPosition = target.positionOf(id);
        if (targetPosition >= 0) {
            walk.addDimension(source.cardinality(p),
                              target.stride(static_cast<std::uint32_t>(targetPosition)),
                              source.stride(p));
            continue;
        }
        const std::int32_t fixed = target.observedState(id);
        if (fixed >= 0) {
            // Only source cells at the target's observed state have a target cell.
            if (static_cast<std::uint32_t>(fixed) >= source.cardinality(p)) {
                walk.makeEmpty();
            } else {
                walk.addOffset(0, static_cast<std::uint64_t>(fixed) * source.stride(p));
            }
            continue;
        }
        walk.addDimension(source.cardinality(p), 0, source.stride(p));
    }
    // A variable observed in the source but free in the target confines the walk to one slice of
    // the target, reached by a fixed offset on side A.
    for (const auto& [id, state] : source.evidence()) {
        const std::int32_t targetPosition = target.positionOf(id);
        if (targetPosition >= 0) {
            if (state >= target.cardinality(static_cast<std::uint32_t>(targetPosition))) {
                walk.makeEmpty();
            } else {
                walk.addOffset(state * target.stride(static_cast<std::uint32_t>(targetPosition)),
                               0);
            }
            continue;
        }
        // Two different observations of one variable share no cell. A target that does not know
        // the variable gives -1 here and restricts nothing.
        const std::int32_t fixed = target.observedState(id);
        if (fixed >= 0 && static_cast<std::uint32_t>(fixed) != state) {
            walk.makeEmpty();
        }
    }
    walk.finish();
    return walk;
}

// Visits each target cell once, with factor stride 0 for variables the factor lacks, so its value
// repeats. For a target over A (2 states, fastest) and B (3 states) and a factor over B, target
// cells 4 and 5 both read factor cell 2. The factor's free variables must be free in the target;
// one that is not would be read at state 0 throughout.
CellWalk planMultiply(const Potential& factor, const Potential& target) {
    CellWalk walk;
    for (std::uint32_t p = 0; p < target.freeCount(); ++p) {
        const std::int32_t mine = factor.positionOf(target.idAt(p));
        walk.addDimension(target.cardinality(p), target.stride(p),
                          mine >= 0 ? factor.stride(static_cast<std::uint32_t>(mine)) : 0);
    }
    walk.finish();
    return walk;
}

namespace {

void scatterAdd(const Potential& source, Potential& target, double scale) {
    const CellWalk walk = planScatter(source, target);
    if (scale == 1.0) {
        applyWalk(walk, target.values().data(), source.values().data(),
                  [](double& d, double s) { d += s; });
    } else {
        applyWalk(walk, target.values().data(), source.values().data(),
                  [scale](double& d, double s) { d += scale * s; });
    }
}

}  // namespace

bool Potential::build(std::span<const Variable> variables) {
    return build(variables, Assignment{});
}

bool Potential::build(std::span<const Variable> variables, const Assignment& evidence) {
    // Validate before touching anything, so that a refused build leaves the table as it was.
    std::uint64_t cells = 1;
    for (const Variable& v : variables) {
        if (evidence.contains(v.id)) {
            continue;
        }
        // Dividing the limit instead of multiplying the count keeps the test itself from
        // overflowing.
        if (v.stateCount == 0 || cells > kMaxCellCount / v.stateCount) {
            return false;
        }
        cells *= v.stateCount;
    }
    // This comes after the checks above because a reserve that has to grow discards the old cells.
    if (!reserveValues(cells)) {
        return false;
    }
    // Members are refilled in place: a table rebuilt per case reuses its storage.
    idAt_.clear();
    cardinalities_.clear();
    strides_.assign(1, 1);
    evidence_.clear();
    scope_.clear();
    fullCellCount_ = 1;
    // Going backwards gives the last listed free variable position 0 and stride 1. Free variables
    // listed with 2 and then 3 states get strides 3 and 1, and strides_ ends as 1, 3, 6: one entry
    // more than there are positions, the last being the cell count.
    for (auto it = variables.rbegin(); it != variables.rend(); ++it) {
        const std::int32_t state = evidence.get(it->id);
        if (state >= 0) {
            evidence_.emplace_back(it->id, static_cast<std::uint32_t>(state));
        } else {
            idAt_.push_back(it->id);
            cardinalities_.push_back(it->stateCount);
            strides_.push_back(strides_.back() * it->stateCount);
        }
        // Observed variables count here too, so this product can far exceed the cells stored and
        // is not bounded by the check above.
        fullCellCount_ = saturatedProduct(fullCellCount_, it->stateCount, kUnboundedCells);
        scope_.push_back(it->id);
    }
    scopeSize_ = static_cast<std::uint32_t>(variables.size());
    std::sort(scope_.begin(), scope_.end());
    std::sort(evidence_.begin(), evidence_.end());
    freeVars_.assign(idAt_.begin(), idAt_.end());
    std::sort(freeVars_.begin(), freeVars_.end());
    // With no free variable left, cells is 1 and the table is a single 1.0, the neutral value for
    // multiplication.
    values_.assign(cells, 1.0);
    // Sorting has put repeats side by side. The old contents are already overwritten, so this
    // refusal leaves a default-constructed table, unlike the earlier ones.
    if (std::adjacent_find(scope_.begin(), scope_.end()) != scope_.end()) {
        // A variable listed twice has no single position.
        *this = Potential();
        return false;
    }
    return true;
}

bool Potential::reserveValues(std::uint64_t cells) {
    if (cells > kMaxAllocatedCells) {
        return false;
    }
    // Enough capacity leaves the current cells in place; otherwise a new empty buffer is swapped
    // in, which avoids copying cells that the caller is about to overwrite. The swap follows the
    // allocation, so a failure leaves values_ untouched.
    if (values_.capacity() >= cells) {
        return true;
    }
    try {
        std::vector<double> fresh;
        fresh.reserve(cells);
        values_.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool Potential::copyFrom(const Potential& other) {
    if (this == &other) {
        return true;
    }
    try {
        *this = other;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Gives -1 for an observed variable as well as for an unknown one; planScatter asks observedState
// next to tell them apart.
std::int32_t Potential::positionOf(VariableId id) const {
    for (std::size_t p = 0; p < idAt_.size(); ++p) {
        if (idAt_[p] == id) {
            return static_cast<std::int32_t>(p);
        }
    }
    return -1;
}

std::int32_t Potential::observedState(VariableId id) const {
    for (const auto& [observed, state] : evidence_) {
        if (observed == id) {
            return static_cast<std::int32_t>(state);
        }
    }
    return -1;
}

bool Potential::inScope(VariableId id) const {
    return std::binary_search(scope_.begin(), scope_.end(), id);
}

// Each state is a digit of the index. With cardinalities 3 and 2 and strides 1 and 3, index 4
// gives states 4 % 3 = 1 and (4 / 3) % 2 = 1. The evidence is added so that encodeAssignment
// accepts the result and returns the same index, provided index is below the cell count.
void Potential::decodeIndex(std::uint64_t index, Assignment& out) const {
    out.clear();
    for (std::size_t p = 0; p < idAt_.size(); ++p) {
        out.set(idAt_[p], static_cast<std::uint32_t>((index / strides_[p]) % cardinalities_[p]));
    }
    for (const auto& [id, state] : evidence_) {
        out.set(id, state);
    }
}

std::int64_t Potential::encodeAssignment(const Assignment& a) const {
    std::uint64_t cell = 0;
    for (std::size_t p = 0; p < idAt_.size(); ++p) {
        const std::int32_t state = a.get(idAt_[p]);
        if (state < 0 || static_cast<std::uint32_t>(state) >= cardinalities_[p]) {
            return -1;
        }
        cell += static_cast<std::uint64_t>(state) * strides_[p];
    }
    // An assignment that leaves out an observed variable fails too, because kAbsent never equals a
    // stored state.
    for (const auto& [id, state] : evidence_) {
        if (a.get(id) != static_cast<std::int32_t>(state)) {
            return -1;
        }
    }
    return static_cast<std::int64_t>(cell);
}

// Negative indices are refused, so the -1 of encodeAssignment can be passed straight in here or to
// set.
bool Potential::get(std::int64_t index, double& value) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= values_.size()) {
        return false;
    }
    value = values_[static_cast<std::size_t>(index)];
    return true;
}

bool Potential::set(std::int64_t index, double value) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= values_.size()) {
        return false;
    }
    values_[static_cast<std::size_t>(index)] = value;
    return true;
}

void Potential::fillOnes() {
    std::fill(values_.begin(), values_.end(), 1.0);
}

void Potential::fillZeros() {
    std::fill(values_.begin(), values_.end(), 0.0);
}

double Potential::sum() const {
    double total = 0.0;
    for (double v : values_) {
        total += v;
    }
    return total;
}

// The factor's evidence must be repeated in the target with the same states. Once that holds, its
// free variables alone decide which cells meet.
bool Potential::multiplyInto(Potential& target) const {
    if (!isSubset(scope_, target.scope_) || !isSubset(freeVars_, target.freeVars_)) {
        return false;
    }
    for (const auto& [id, state] : evidence_) {
        if (target.observedState(id) != static_cast<std::int32_t>(state)) {
            return false;
        }
    }
    return multiplyFreeInto(target);
}

// Compares the free variables and nothing else, so agreement of scope and evidence is up to the
// caller.
bool Potential::multiplyFreeInto(Potential& target) const {
    if (!isSubset(freeVars_, target.freeVars_)) {
        return false;
    }
    const CellWalk walk = planMultiply(*this, target);
    applyWalk(walk, target.values_.data(), values_.data(), [](double& d, double s) { d *= s; });
    return true;
}

bool Potential::marginaliseInto(Potential& target) const {
    // Cleared before the checks, so a refused call leaves zeros in the target. Source and target
    // must be different tables, as the source is read after this.
    target.fillZeros();
    if (!isSubset(target.freeVars_, freeVars_) || !isSubset(target.scope_, scope_)) {
        return false;
    }
    scatterAdd(*this, target, 1.0);
    return true;
}

bool Potential::addInto(Potential& target, double scale) const {
    // Looser than marginaliseInto: a free target variable may be observed in the source. If X is
    // observed at state 1 there, the target cells with X=1 receive the sum and the others stay as
    // they are. The target is not cleared, so calls accumulate.
    if (!isSubset(target.freeVars_, scope_)) {
        return false;
    }
    scatterAdd(*this, target, scale);
    return true;
}

// Evidence must repeat the source's own observations; entries for variables outside the source are
// ignored. The compatibility checks run before the target is touched.
bool restrict(const Potential& source, const Assignment& evidence, Potential& target) {
    for (const auto& [id, state] : source.evidence_) {
        if (evidence.get(id) != static_cast<std::int32_t>(state)) {
            return false;
        }
    }
    bool newlyObserved = false;
    std::uint64_t cells = 1;
    for (std::uint32_t p = 0; p < source.freeCount(); ++p) {
        const std::int32_t state = evidence.get(source.idAt_[p]);
        if (state < 0) {
            cells *= source.cardinalities_[p];
        } else if (static_cast<std::uint32_t>(state) >= source.cardinalities_[p]) {
            return false;  // no such cell in the source
        } else {
            newlyObserved = true;
        }
    }
    if (!newlyObserved) {
        // Nothing is fixed anew, so this is a plain copy that keeps the source's variable order,
        // unlike the ascending layout built below.
        return static_cast<Potential&>(target).copyFrom(source);
    }
    // The target's lists are rewritten while the source's are still being read, so the two cannot
    // be one table here. The identity test comes first because reserving could already drop the
    // cells.
    if (&target == &source || !target.reserveValues(cells)) {
        return false;
    }
    // The remaining free variables are laid out by ascending id, the smallest fastest.
    CellWalk walk;
    target.scope_.assign(source.scope_.begin(), source.scope_.end());
    target.idAt_.clear();
    target.cardinalities_.clear();
    target.strides_.assign(1, 1);
    target.evidence_.assign(source.evidence_.begin(), source.evidence_.end());
    for (VariableId id : source.freeVars_) {
        const auto p = static_cast<std::uint32_t>(source.positionOf(id));
        const std::int32_t state = evidence.get(id);
        if (state >= 0) {
            target.evidence_.emplace_back(id, static_cast<std::uint32_t>(state));
            // With X (2 states, stride 1) and Y (3 states, stride 2), observing Y=2 moves the
            // source base to 4, and target cells 0 and 1 are read from source cells 4 and 5.
            walk.addOffset(0, static_cast<std::uint64_t>(state) * source.strides_[p]);
            continue;
        }
        // strides_.back() is this variable's target stride until the push below, so the dimension
        // has to be added first.
        walk.addDimension(source.cardinalities_[p], target.strides_.back(), source.strides_[p]);
        target.idAt_.push_back(id);
        target.cardinalities_.push_back(source.cardinalities_[p]);
        target.strides_.push_back(target.strides_.back() * source.cardinalities_[p]);
    }
    std::sort(target.evidence_.begin(), target.evidence_.end());
    target.freeVars_.assign(target.idAt_.begin(), target.idAt_.end());
    // Observing a variable moves it from free to observed without taking it out of the scope, so
    // both figures carry over.
    target.scopeSize_ = source.scopeSize_;
    target.fullCellCount_ = source.fullCellCount_;
    // Old cells may survive the resize; the walk covers the whole target and assigns, so none of
    // them remains.
    target.values_.resize(cells);
    walk.finish();
    applyWalk(walk, target.values_.data(), source.values_.data(),
              [](double& d, double s) { d = s; });
    return true;
}

bool Potential::renameVariable(VariableId oldId, VariableId newId) {
    // Taking an id already in the table would merge two variables, so it is refused; renaming a
    // variable to itself fails for the same reason.
    if (!inScope(oldId) || inScope(newId) || positionOf(newId) >= 0 ||
        std::binary_search(freeVars_.begin(), freeVars_.end(), newId)) {
        return false;
    }
    const bool wasFree = std::binary_search(freeVars_.begin(), freeVars_.end(), oldId);
    const std::int32_t position = positionOf(oldId);
    // The sorted list and the positions must agree on whether the variable is free; this is tested
    // before the first change, so a refusal alters nothing.
    if (wasFree != (position >= 0)) {
        return false;
    }
    std::replace(scope_.begin(), scope_.end(), oldId, newId);
    std::sort(scope_.begin(), scope_.end());
    if (wasFree) {
        std::replace(freeVars_.begin(), freeVars_.end(), oldId, newId);
        std::sort(freeVars_.begin(), freeVars_.end());
        // The position keeps its stride and cardinality, so the cells need not move; just the
        // sorted lists are reordered.
        idAt_[static_cast<std::uint32_t>(position)] = newId;
    } else {
        for (auto& observation : evidence_) {
            if (observation.first == oldId) {
                observation.first = newId;
            }
        }
        std::sort(evidence_.begin(), evidence_.end());
    }
    return true;
}

void Potential::writeText(std::ostream& out) const {
    std::string text;
    // The stream contributes its precision; the text is formed in memory and written in one call.
    appendText(text, static_cast<int>(out.precision()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Potential::appendText(std::string& text, int precision) const {
    text += std::to_string(values_.size());
    text += '\n';
    // Nine characters a cell is an estimate, and longer numbers simply make the string grow.
    text.reserve(text.size() + values_.size() * 9 + 1);
    for (double v : values_) {
        appendGeneral(text, v, precision);
        text += ' ';
    }
    text += '\n';
}

bool Potential::readText(TokenReader& in) {
    std::uint32_t count = 0;
    // The text carries a cell count but no layout, so the table must already be built with the
    // same number of cells.
    if (!in.readUnsigned(count) || count != values_.size()) {
        return false;
    }
    // Reading into a separate vector keeps the old cells if a number fails to parse halfway,
    // though the reader has moved on by then.
    std::vector<double> read(count);
    for (double& v : read) {
        if (!in.readDouble(v)) {
            return false;
        }
    }
    values_ = std::move(read);
    return true;
}

}  // namespace quillmap
