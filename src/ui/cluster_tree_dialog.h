#pragma once

#include <QDialog>

#include "clusters/cluster_tree_review.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmap {

// The cluster tree (dialog 166): one top-level item per cluster, its genes below. Only the
// cluster names can be edited; every edit goes to the ClusterTreeReview, which keeps it, cuts
// it to its longest name or refuses it, and the tree shows what the review holds. Nothing
// reaches the network here: the caller applies the review when the dialog ends with "DONE".
class ClusterTreeDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kExplanation =
        "Each cluster composes genes share similar expression profiles.  The names of the "
        "clusters are arbituarily assigned.  You can modify them as you wish.  The clusters can "
        "be used as nodes in Baysian Networks. Thoes nodes will have the modified labels.";

    explicit ClusterTreeDialog(ClusterTreeReview& review, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Shows the dialog modally: true for "DONE".
    static bool review(QWidget* parent, ClusterTreeReview& review);

  private:
    void onItemChanged(QTreeWidgetItem* item, int column);

    ClusterTreeReview& review_;
    QTreeWidget* tree_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quillmap
