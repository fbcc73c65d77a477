#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// The CPD editor shows either the expert CPD for editing or the data CPD with the data
// support behind it.
enum class CpdMode { Edit, View };

// A data-support colour: background RGB(0, g, g) with white text when g <= 150.
struct SupportColour {
    std::uint8_t g = 0;
    bool whiteText() const { return g <= 150; }
};

// The grid of the CPD editor without its window: one row per parent configuration, column 0
// the row labels, column k + 1 the node's state k. It works directly on the node's table:
// edits, Reset and Normalize change it at once. The texts shown are kept as the values they
// format, so the grid costs as much memory as the table.
class CpdTable {
  public:
    // The node's expert CPD (Edit) or data CPD (View); see canShow.
    CpdTable(const BayesNet& network, BnNode& node, CpdMode mode);

    // Whether the node has the table the mode shows (and, to view, its count tables).
    static bool canShow(const BnNode& node, CpdMode mode);

    CpdMode mode() const { return mode_; }
    std::size_t rowCount() const { return rows_; }
    std::size_t columnCount() const { return 1 + states_; }
    std::string headerText(std::size_t column) const;
    std::string rowLabel(std::size_t row) const;
    // The text of a value cell (column >= 1): its value in "%f"; "" past the table's end.
    std::string cellText(std::size_t row, std::size_t column) const;
    // The table cell a value cell shows.
    std::uint64_t tableCell(std::size_t row, std::size_t column) const;
    // The colour of a value cell in view mode; nothing in edit mode, for column 0 and past
    // the table's end.
    std::optional<SupportColour> supportColour(std::size_t row, std::size_t column) const;

    // The end of an in-place edit: with a text, the cell shows atof(text) in "%f" and the
    // table cell takes that value; with or without one the grid counts as modified. A text that
    // is no number at all (startsWithNumber) is refused: nothing changes and the result is
    // false, as it is for a cell that is no value cell.
    bool endEdit(std::size_t row, std::size_t column, const std::optional<std::string>& text);
    // When the grid was modified, every table cell takes the value of its text; returns
    // whether it was modified.
    bool commit();
    bool gridModified() const { return gridModified_; }

    // The buttons. OK: changed = commit. Reset (edit mode only): every cell 0. Normalize: the
    // table normalised and shown again, then changed = commit.
    void ok();
    void reset();
    void normalize();
    // Whether the caller should mark the document modified.
    bool changed() const { return changed_; }

  private:
    Cpd& table() const { return *table_; }
    void refreshFromTable();

    const BayesNet& network_;
    BnNode& node_;
    CpdMode mode_;
    Cpd* table_;
    std::vector<BnNode*> parents_;
    std::size_t states_;
    std::size_t rows_;
    std::vector<double> shown_;
    bool gridModified_ = false;
    bool changed_ = false;
};

}  // namespace quillmap
