/*
 * Lets a Qt view read and edit a CpdTable without keeping any cell values of its own. Reads are
 * answered from the table at once; an edit goes through setData to endEdit, and only an accepted
 * one is announced with dataChanged. The table cannot signal changes, so whoever alters it
 * directly has to call refresh afterwards.
 */
#include "ui/dialogs/cpd_item_model.h"

#include <QBrush>
#include <QColor>

#include "ui/dialogs/qt_prompter.h"

namespace quillmap {

CpdItemModel::CpdItemModel(CpdTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int CpdItemModel::rowCount(const QModelIndex& parent) const {
    // Qt also asks for the children of a cell; a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(table_.rowCount());
}

int CpdItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.columnCount());
}

QVariant CpdItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Both roles give the same text, so an edit starts from the six decimals on show and
            // not from the full stored value.
            return toQString(column == 0 ? table_.rowLabel(row) : table_.cellText(row, column));
        case Qt::BackgroundRole: {
            if (column == 0) {
                return QBrush(Qt::white);
            }
            const std::optional<SupportColour> colour = table_.supportColour(row, column);
            // Red stays 0, so the colour runs from black for no support to cyan for full support.
            // Without a colour the empty result leaves the view its default.
            return colour ? QVariant(QBrush(QColor(0, colour->g, colour->g))) : QVariant();
        }
        case Qt::ForegroundRole: {
            if (column == 0) {
                return QBrush(Qt::black);
            }
            const std::optional<SupportColour> colour = table_.supportColour(row, column);
            return colour ? QVariant(QBrush(colour->whiteText() ? Qt::white : Qt::black))
                          : QVariant();
        }
        default:
            return {};
    }
}

QVariant CpdItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0) {
        return {};
    }
    return toQString(table_.headerText(static_cast<std::size_t>(section)));
}

Qt::ItemFlags CpdItemModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // setData asks these flags too, so column 0 and the whole view mode are closed to edits from
    // here.
    if (index.isValid() && index.column() > 0 && table_.mode() == CpdMode::Edit) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool CpdItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    if (!table_.endEdit(static_cast<std::size_t>(index.row()),
                        static_cast<std::size_t>(index.column()), toStdString(value.toString()))) {
        if (refused_) {
            refused_(value.toString());
        }
        return false;
    }
    // Makes the view read the cell again, so a typed 0.5 turns into 0.500000.
    Q_EMIT dataChanged(index, index);
    return true;
}

void CpdItemModel::editCancelled(const QModelIndex& index) {
    // The view may have no current cell, which gives an invalid index.
    if (index.isValid()) {
        // Without a text the cell keeps its value, but the table still counts as modified.
        table_.endEdit(static_cast<std::size_t>(index.row()),
                       static_cast<std::size_t>(index.column()), std::nullopt);
    }
}

void CpdItemModel::refresh() {
    if (rowCount() > 0 && columnCount() > 1) {
        // Starts at column 1 because the row labels do not depend on the cell values being edited.
        Q_EMIT dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1));
    }
}

}  // namespace quillmap
