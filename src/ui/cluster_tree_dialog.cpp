/*
 * Shows the clusters of a ClusterTreeReview as an editable tree and writes each changed name
 * straight back to it. An edit runs from the delegate's line editor to the tree item, then through
 * itemChanged to the review, whose answer is put back into the item. Tree and review are matched
 * by position alone, so the top-level items must keep the order of review_.items().
 */
#include "ui/cluster_tree_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillmap {

namespace {

// The name editor takes no more than the review keeps.
class ClusterNameDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(static_cast<int>(ClusterTreeReview::kMaxNameLength));
        }
        return editor;
    }
};

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ClusterTreeDialog::ClusterTreeDialog(ClusterTreeReview& review, QWidget* parent)
    : QDialog(parent), review_(review) {
    setWindowTitle(QStringLiteral(","));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("1061"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    // The view does not take ownership of its delegate; the tree as parent deletes it.
    tree_->setItemDelegate(new ClusterNameDelegate(tree_));
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    for (const ClusterTreeReview::Item& cluster : review_.items()) {
        auto* top = new QTreeWidgetItem(tree_, QStringList(fromUtf8(cluster.text)));
        top->setFlags(top->flags() | Qt::ItemIsEditable);
        for (const std::string& gene : cluster.genes) {
            auto* child = new QTreeWidgetItem(top, QStringList(fromUtf8(gene)));
            // Items are editable by default, so the flag has to be taken off the genes.
            child->setFlags(child->flags() & ~Qt::ItemIsEditable);
        }
    }
    // Connected after the tree is filled, so that building the items is not taken for edits.
    connect(tree_, &QTreeWidget::itemChanged, this, &ClusterTreeDialog::onItemChanged);

    auto* explanation = new QLabel(QString::fromUtf8(kExplanation), this);
    explanation->setWordWrap(true);
    done_ = new QPushButton(QStringLiteral("DONE"), this);
    done_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("CANCEL"), this);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(done_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_, 1);
    layout->addWidget(explanation);
    layout->addLayout(buttons);
    resize(420, 480);
}

// Gene rows have a parent and are ignored; only a change to a cluster's own text goes on.
void ClusterTreeDialog::onItemChanged(QTreeWidgetItem* item, int column) {
    if (item == nullptr || column != 0 || item->parent() != nullptr) {
        return;
    }
    const int position = tree_->indexOfTopLevelItem(item);
    if (position < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(position);
    review_.endEdit(index, item->text(0).toStdString());
    // Show what the review holds: the kept name, or the old one after a refusal.
    const QSignalBlocker blocker(tree_);
    // Setting the text would emit itemChanged again and re-enter this method; the blocker stops
    // that, while the view still repaints from its model.
    item->setText(0, fromUtf8(review_.items()[index].text));
}

// Cancelling or closing the dialog gives false but does not undo anything: the edits are already
// in the review, so the caller decides by this result whether to use them.
bool ClusterTreeDialog::review(QWidget* parent, ClusterTreeReview& review) {
    ClusterTreeDialog dialog(review, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace quillmap
