/*
 * Maps a grid of parent configurations and node states onto the flat cell array of a node's table.
 * The table stores a row's states side by side, so row and column give a cell index that serves
 * the table, its counts and shown_ alike. shown_ is a copy of the values for display; edits write
 * to both, and normalize changes the table first and then copies it back. gridModified_ is never
 * cleared, and commit uses it to decide whether the table takes on the rounded values.
 */
#include "ui/dialogs/cpd_table.h"

#include <cmath>

#include "inference/family_score.h"
#include "tables/assignment.h"
#include "ui/dialogs/c_number_text.h"

namespace quillmap {

namespace {

Cpd* shownTable(BnNode& node, CpdMode mode) {
    return mode == CpdMode::Edit ? node.tables.expertCpd.get() : node.tables.dataCpd.get();
}

// g of a data-support colour: 255 x complete / (alpha + saved), floored and kept in 0..255
// (a ratio that is not a number has no support).
std::uint8_t supportLevel(double complete, double alpha, double saved) {
    // With complete 3, alpha 1 and saved 5 this is 765 / 6 = 127.5, so 127. With all three at 0
    // the division gives NaN, which the next test turns into 0.
    const double level = std::floor(255.0 * complete / (alpha + saved));
    if (std::isnan(level) || level <= 0.0) {
        return 0;
    }
    return level >= 255.0 ? 255 : static_cast<std::uint8_t>(level);
}

}  // namespace

bool CpdTable::canShow(const BnNode& node, CpdMode mode) {
    if (mode == CpdMode::Edit) {
        return node.tables.expertCpd != nullptr;
    }
    // rowLabel and supportColour use the count tables without a null check in view mode, so all of
    // them are required here.
    return node.hasDataTables() && node.tables.dataCpd != nullptr &&
           node.tables.savedCounts != nullptr && node.tables.completeCounts != nullptr;
}

// Without a table to show, table_ stays null and the grid has no rows, which keeps the cell
// methods from reaching the table.
CpdTable::CpdTable(const BayesNet& network, BnNode& node, CpdMode mode)
    : network_(network),
      node_(node),
      mode_(mode),
      table_(canShow(node, mode) ? shownTable(node, mode) : nullptr),
      parents_(node.parentNodes()),
      states_(node.stateCount()),
      rows_(0) {
    if (table_ != nullptr && states_ > 0) {
        // Rounds up, so a last row that is only partly filled still shows: 7 cells with 2 states
        // make 4 rows.
        rows_ = static_cast<std::size_t>((table_->cellCount() + states_ - 1) / states_);
    }
    refreshFromTable();
}

std::string CpdTable::headerText(std::size_t column) const {
    if (column == 0) {
        return "Parents";
    }
    // at() throws for a column beyond the last state.
    return node_.name + "=" + node_.states.at(column - 1);
}

std::string CpdTable::rowLabel(std::size_t row) const {
    if (row >= rows_) {
        return {};
    }
    std::string label;
    if (parents_.empty()) {
        label = "root node ";
    } else {
        Assignment configuration;
        // The row's first cell is enough, since the parents' states are the same in the whole row.
        table().decodeIndex(static_cast<std::uint64_t>(row) * states_, configuration);
        for (const BnNode* parent : parents_) {
            const std::int32_t state = configuration.get(parent->id());
            label += parent->name;
            label += '=';
            // A parent whose state is out of range keeps its name and "=" with nothing after it.
            if (state >= 0 && static_cast<std::size_t>(state) < parent->states.size()) {
                label += parent->states[static_cast<std::size_t>(state)];
            }
            label += "  ";
        }
    }
    if (mode_ == CpdMode::View) {
        const FamilyTable& counts = *node_.tables.savedCounts;
        const std::uint64_t start = static_cast<std::uint64_t>(row) * states_;
        double total = 0.0;
        for (std::uint64_t cell = start; cell < start + states_ && cell < counts.cellCount();
             ++cell) {
            total += counts[cell];
        }
        // Scores the row's saved counts under the network's prior; a result of exactly 1.0 is
        // shown as the word fail.
        const double score = configScore(counts, start, network_.priorSetting);
        label += " (" + formatFixed(total);
        label += score == 1.0 ? std::string(" fail") : " " + formatFixed(score);
        label += ")";
    }
    return label;
}

std::uint64_t CpdTable::tableCell(std::size_t row, std::size_t column) const {
    // With 3 states, row 2 and column 2 give 2 * 3 + 1 = cell 7. Column 0 has no cell: its
    // subtraction wraps around and can land on the last cell of the row above, so callers have to
    // rule it out themselves.
    return static_cast<std::uint64_t>(row) * states_ + (column - 1);
}

std::string CpdTable::cellText(std::size_t row, std::size_t column) const {
    const std::uint64_t cell = tableCell(row, column);
    return cell < shown_.size() ? formatFixed(shown_[cell]) : std::string();
}

std::optional<SupportColour> CpdTable::supportColour(std::size_t row, std::size_t column) const {
    const std::uint64_t cell = tableCell(row, column);
    if (mode_ != CpdMode::View || column == 0 || cell >= shown_.size()) {
        return std::nullopt;
    }
    const FamilyTable& complete = *node_.tables.completeCounts;
    const FamilyTable& saved = *node_.tables.savedCounts;
    if (cell >= complete.cellCount() || cell >= saved.cellCount()) {
        return std::nullopt;
    }
    // The prior of a cell depends on how many cells share it; the working table's count is
    // preferred when there is one.
    const std::uint64_t cells =
        node_.tables.workingCpd != nullptr ? node_.tables.workingCpd->cellCount() : saved.cellCount();
    const double alpha = cellPrior(network_.priorSetting, cells);
    return SupportColour{supportLevel(complete[cell], alpha, saved[cell])};
}

bool CpdTable::endEdit(std::size_t row, std::size_t column, const std::optional<std::string>& text) {
    const std::uint64_t cell = tableCell(row, column);
    if (mode_ != CpdMode::Edit || column == 0 || row >= rows_ || cell >= shown_.size()) {
        return false;
    }
    if (text && !startsWithNumber(*text)) {
        // A word typed by mistake would otherwise become a probability of 0.
        return false;
    }
    if (text) {
        const double value = atofText(*text);
        // Keeps the full value; only its text is cut to six decimals, until commit rounds the
        // table as well.
        shown_[cell] = value;
        table()[cell] = value;
    }
    gridModified_ = true;
    return true;
}

bool CpdTable::commit() {
    if (gridModified_) {
        // The cells show six decimals, and the table takes what they show.
        for (std::size_t cell = 0; cell < shown_.size(); ++cell) {
            // A cell holding 2/3 becomes 0.666667. shown_ keeps its value, since its text is the
            // same either way.
            table()[cell] = atofText(formatFixed(shown_[cell]));
        }
    }
    return gridModified_;
}

void CpdTable::ok() {
    // In view mode nothing sets gridModified_, so changed_ stays false.
    changed_ = commit();
}

void CpdTable::reset() {
    if (mode_ != CpdMode::Edit || table_ == nullptr) {
        return;
    }
    std::fill(shown_.begin(), shown_.end(), 0.0);
    table().fillZeros();
    // Set even if every cell was 0 already; changed_ follows only with OK or Normalize.
    gridModified_ = true;
}

void CpdTable::normalize() {
    // The button is there only to edit the expert CPD.
    if (mode_ != CpdMode::Edit || table_ == nullptr) {
        return;
    }
    // Copied before normalising, because refreshFromTable overwrites shown_.
    const std::vector<double> before(shown_.begin(), shown_.end());
    table().normalise();
    refreshFromTable();
    // A table that normalising changed is a change to keep, edited or not.
    for (std::size_t cell = 0; cell < shown_.size(); ++cell) {
        // Written as a negated equality so that NaN, which is not equal even to itself, counts as
        // a change.
        if (!(shown_[cell] == before[cell])) {
            gridModified_ = true;
        }
    }
    changed_ = commit();
}

void CpdTable::refreshFromTable() {
    if (table_ == nullptr) {
        shown_.clear();
        return;
    }
    const std::span<const double> values = std::as_const(*table_).values();
    shown_.assign(values.begin(), values.end());
}

}  // namespace quillmap
