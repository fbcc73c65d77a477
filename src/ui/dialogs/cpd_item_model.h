#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "ui/dialogs/cpd_table.h"

namespace quillmap {

// CpdTable for Qt's item views: texts, the row labels in column 0, the column headers and the
// data-support colours; value cells are editable in edit mode.
class CpdItemModel : public QAbstractTableModel {
  public:
    explicit CpdItemModel(CpdTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The end of an in-place edit with a text.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The end of an in-place edit that was cancelled.
    void editCancelled(const QModelIndex& index);
    // Every cell shows the table again (after Reset or Normalize).
    void refresh();
    // Told the text of an edit that was refused because it is no number.
    void setRefusedHandler(std::function<void(const QString& text)> handler) {
        refused_ = std::move(handler);
    }

  private:
    CpdTable& table_;
    std::function<void(const QString& text)> refused_;
};

}  // namespace quillmap
