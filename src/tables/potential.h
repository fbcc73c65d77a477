#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tables/assignment.h"
#include "tables/variable.h"

namespace quillmap {

class TokenReader;

// A dense table of doubles over discrete variables. Variables named in the evidence it was
// built with are observed: they belong to the scope but span no cells.
//
// Layout: a table built from a variable list gives positions from the end of the list (the last
// free variable has position 0 and stride 1), so the first variable varies slowest. The cell of
// an assignment is the sum over free variables v of state(v) * stride(position(v)).
class Potential {
  public:
    using Observation = std::pair<VariableId, std::uint32_t>;

    Potential() = default;
    virtual ~Potential() = default;
    Potential(const Potential&) = default;
    Potential& operator=(const Potential&) = default;
    Potential(Potential&&) noexcept = default;
    Potential& operator=(Potential&&) noexcept = default;

    // Builds over the list; variables whose id is in evidence become observed. Fails when a free
    // variable has no states, when the cell count would exceed 4294967295 (before allocating)
    // or when the values cannot be allocated. A fresh table holds 1.0 in every cell.
    bool build(std::span<const Variable> variables, const Assignment& evidence);
    bool build(std::span<const Variable> variables);

    bool copyFrom(const Potential& other);

    // Clears out, then writes the state of every free variable for the cell and every evidence
    // entry.
    void decodeIndex(std::uint64_t index, Assignment& out) const;
    // The cell of a, or -1 when a free variable is missing from a (or out of range), or an
    // observed variable is missing or has another state. Other entries of a are ignored.
    std::int64_t encodeAssignment(const Assignment& a) const;

    bool get(std::int64_t index, double& value) const;
    bool set(std::int64_t index, double value);
    void fillOnes();
    void fillZeros();
    double sum() const;

    // Multiplies this table (the factor) into target cell by cell. Requires the factor's scope
    // and free variables to lie within target's, and every observed variable of the factor to be
    // observed in target with the same state; otherwise fails with target unchanged.
    bool multiplyInto(Potential& target) const;

    // As multiplyInto, for factors whose observed variables are known to agree with target's
    // evidence but need not lie in its scope (factors restricted to the same evidence). Only
    // requires this table's free variables to be free in target.
    bool multiplyFreeInto(Potential& target) const;

    // Replaces target's values by this table summed onto target's variables. Requires target's
    // free variables and scope to lie within this table's; otherwise fails with target zeroed.
    // A cell whose assignment has no target cell (target's evidence disagrees) adds nothing.
    bool marginaliseInto(Potential& target) const;

    // Adds every cell into the target cell with the same assignment (evidence included); cells
    // with no such target cell add nothing. Target keeps its other values. Requires this
    // table's scope to lie within target's.
    bool addInto(Potential& target, double scale = 1.0) const;

    bool renameVariable(VariableId oldId, VariableId newId);

    // Cell count, a line feed, every value followed by a blank, a line feed; numbers in the
    // stream's precision, in general notation.
    void writeText(std::ostream& out) const;
    // The same text appended, numbers in the given precision.
    void appendText(std::string& text, int precision) const;
    // Reads a count and that many values; the count must equal the cell count. On any failure
    // the values are left unchanged.
    bool readText(TokenReader& in);

    std::uint64_t cellCount() const { return values_.size(); }
    std::uint64_t fullCellCount() const { return fullCellCount_; }
    std::uint32_t freeCount() const { return static_cast<std::uint32_t>(idAt_.size()); }
    std::uint32_t scopeSize() const { return scopeSize_; }
    bool hasEvidence() const { return !evidence_.empty(); }

    std::span<double> values() { return values_; }
    std::span<const double> values() const { return values_; }
    double& operator[](std::uint64_t index) { return values_[index]; }
    double operator[](std::uint64_t index) const { return values_[index]; }

    VariableId idAt(std::uint32_t position) const { return idAt_[position]; }
    std::uint32_t cardinality(std::uint32_t position) const { return cardinalities_[position]; }
    std::uint64_t stride(std::uint32_t position) const { return strides_[position]; }
    // Position of a free variable, or -1.
    std::int32_t positionOf(VariableId id) const;
    // The state an observed variable is fixed to, or -1 when id is not observed.
    std::int32_t observedState(VariableId id) const;
    bool inScope(VariableId id) const;

    const std::vector<VariableId>& freeVars() const { return freeVars_; }
    const std::vector<VariableId>& scope() const { return scope_; }
    const std::vector<Observation>& evidence() const { return evidence_; }

  private:
    friend bool restrict(const Potential& source, const Assignment& evidence, Potential& target);
    // Makes room for the values without losing the old ones on failure.
    bool reserveValues(std::uint64_t cells);

    std::vector<double> values_;
    std::vector<std::uint64_t> strides_{1};
    std::vector<std::uint32_t> cardinalities_;
    std::vector<VariableId> idAt_;
    std::vector<VariableId> freeVars_;
    std::vector<Observation> evidence_;
    std::vector<VariableId> scope_;
    std::uint32_t scopeSize_ = 0;
    std::uint64_t fullCellCount_ = 1;
};

class CellWalk;

// Plans that callers replay on the values of tables with fixed layouts (A = target, B = source):
// planScatter maps every source cell to the target cell of the same assignment (source
// variables outside target are summed over; source cells that disagree with target's evidence
// are left out); planMultiply maps every target cell to the factor cell of its assignment.
CellWalk planScatter(const Potential& source, const Potential& target);
CellWalk planMultiply(const Potential& factor, const Potential& target);

// Makes target the source table restricted to evidence: source's free variables present in the
// evidence become observed, the remaining free ones are laid out in ascending id order. Every
// observed variable of source must appear in evidence with the same state. Target takes
// source's scope whatever it held, so a factor slot is reused without copying the source
// first. On failure target is unchanged. When nothing becomes observed, target becomes a copy
// of source.
bool restrict(const Potential& source, const Assignment& evidence, Potential& target);

}  // namespace quillmap
