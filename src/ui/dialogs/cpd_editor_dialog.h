#pragma once

#include <QDialog>

#include "ui/dialogs/cpd_item_model.h"
#include "ui/dialogs/cpd_table.h"

class QLabel;
class QPushButton;
class QTableView;

namespace quillmap {

// The "Conditional Probability Table" dialog: one node's expert CPD to edit, or its data CPD
// to view with the data support of every row and cell. It works directly on the node's table.
class CpdEditorDialog : public QDialog {
  public:
    // The node must have the table of the mode (CpdTable::canShow).
    CpdEditorDialog(const BayesNet& network, BnNode& node, CpdMode mode,
                    QWidget* parent = nullptr);

    // "Edit Expert CPD": true when the dialog ended with OK and changed the table, so that the
    // document is to be marked modified.
    static bool editExpertCpd(QWidget* parent, const BayesNet& network, BnNode& node);
    // "View Data CPD".
    static void viewDataCpd(QWidget* parent, const BayesNet& network, BnNode& node);

    CpdTable& table() { return table_; }
    bool changed() const { return table_.changed(); }
    QTableView* grid() const { return grid_; }
    // Says why the last typed text was refused.
    QLabel* refusalLabel() const { return refusal_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* normalizeButton() const { return normalize_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitColumns();
    // Sizes the window to its table, within the screen.
    void fitToTable();
    void layOutGrid();

    CpdTable table_;
    CpdItemModel model_;
    QTableView* grid_ = nullptr;
    QLabel* refusal_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* normalize_ = nullptr;
};

}  // namespace quillmap
