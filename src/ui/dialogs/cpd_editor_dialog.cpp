/*
 * Shows one probability table of a node in a grid with buttons above it. The view reads through
 * model_, which passes its requests on to table_, and table_ writes edits straight into the node's
 * own table. A typed text travels from the delegate to the model and on to endEdit; a refusal
 * comes back through the handler into the red label. The widgets are placed by hand: column widths
 * are set first, then the window size, then the grid, because each step reads what the one before
 * it set.
 */
#include "ui/dialogs/cpd_editor_dialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include "ui/dialogs/cpd_grid_geometry.h"
#include <QLabel>
#include <QScreen>

#include "ui/dialogs/dialog_units.h"

namespace quillmap {

namespace {

// Holds only until fitColumns gives each column its own width.
constexpr int kStartColumnWidth = 100;
// Floor in pixels, so that a column with hardly any text can still be seen and grabbed.
constexpr int kNarrowestColumn = 10;

// The in-place edit box: the cell's text, all selected.
class CellEditDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::setEditorData(editor, index);
        // The model hands out strings for editing, and Qt's default editor for a string is a line
        // edit. With the text selected, the first key typed replaces the old value instead of
        // adding to it.
        if (auto* box = qobject_cast<QLineEdit*>(editor)) {
            box->selectAll();
        }
    }
};

}  // namespace

// model_ keeps a reference to table_, so table_ has to stay declared before it in the class. The
// node must outlive the dialog, since edits go directly into its table.
CpdEditorDialog::CpdEditorDialog(const BayesNet& network, BnNode& node, CpdMode mode,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      table_(network, node, mode),
      model_(table_) {
    setWindowTitle(QStringLiteral("Conditional Probability Table"));
    setSizeGripEnabled(true);
    resize(DialogUnits(font()).size(196, 129));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    normalize_ = new QPushButton(QStringLiteral("Normalize"), this);
    int x = 10;
    // Each button is 75 wide with a gap of 10, which puts the left edges at 10, 95, 180 and 265.
    for (QPushButton* button : {ok_, cancel_, reset_, normalize_}) {
        button->setGeometry(x, 10, 75, button->sizeHint().height());
        x += 85;
    }
    ok_->setDefault(true);
    // Says why a typed text did not go into its cell; empty until then.
    refusal_ = new QLabel(this);
    refusal_->setObjectName(QStringLiteral("refusal"));
    QPalette red = refusal_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    refusal_->setPalette(red);
    refusal_->setGeometry(10, 10 + ok_->sizeHint().height() + 6, 400, refusal_->sizeHint().height());
    // Runs inside setData, after endEdit has turned the text down, so the cell still holds its old
    // value here.
    model_.setRefusedHandler([this](const QString& text) {
        refusal_->setText(QStringLiteral("\"%1\" is not a number; the cell keeps its value")
                              .arg(text));
        refusal_->adjustSize();
    });
    // Viewing changes nothing, so OK is the one button left and just closes the window.
    if (mode == CpdMode::View) {
        cancel_->hide();
        reset_->hide();
        normalize_->hide();
    }

    grid_ = new QTableView(this);
    grid_->setModel(&model_);
    grid_->verticalHeader()->hide();
    grid_->setShowGrid(true);
    grid_->setFrameShape(QFrame::StyledPanel);
    grid_->setFocusPolicy(Qt::StrongFocus);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setDefaultSectionSize(kStartColumnWidth);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QFont gridFont(QStringLiteral("MS Serif"));
    // Taken from the grid's font before it is replaced, so the new font follows the height of the
    // old one. Qt accepts only pixel sizes above 0, hence the lower bound.
    gridFont.setPixelSize(std::max(1, grid_->fontMetrics().height()));
    grid_->setFont(gridFont);
    if (mode == CpdMode::Edit) {
        auto* delegate = new CellEditDelegate(grid_);
        grid_->setItemDelegate(delegate);
        // CurrentChanged opens the edit box as soon as the user moves to a cell, so values can be
        // typed one after another without a double click.
        grid_->setEditTriggers(QAbstractItemView::CurrentChanged |
                               QAbstractItemView::SelectedClicked |
                               QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        // Escape ends the edit without a text; the grid still counts as modified.
        connect(delegate, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // An edit that ends with its text goes through setData instead; handling the
                    // other hints here too would report it twice.
                    if (hint == QAbstractItemDelegate::RevertModelCache) {
                        model_.editCancelled(grid_->currentIndex());
                    }
                });
    } else {
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    connect(ok_, &QPushButton::clicked, this, [this] {
        // Must come before accept(), because editExpertCpd reads changed() once exec() has
        // returned.
        table_.ok();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset_, &QPushButton::clicked, this, [this] {
        // table_ sends no signals, so the model has to be told to announce the new values.
        table_.reset();
        model_.refresh();
    });
    connect(normalize_, &QPushButton::clicked, this, [this] {
        table_.normalize();
        model_.refresh();
    });

    fitColumns();
    fitToTable();
    // Qt holds back the resize event of a window that is not shown yet, so the grid gets its first
    // place here rather than from resizeEvent.
    layOutGrid();
}

void CpdEditorDialog::fitToTable() {
    // The window takes the size the grid wants (with the margins the layout keeps around it),
    // never less than the dialog's own size and never more than the screen.
    const int frame = grid_->frameWidth();
    // The extra 34 and 74 pixels are 4 more than the 30 and 70 that cpdGridGeometry wants to
    // spare: a grid 500 wide asks for a window of 534, which passes its test against 530, and no
    // scroll bar is needed.
    const QSize wanted(grid_->horizontalHeader()->length() + 2 * frame + 30 + 4,
                       grid_->horizontalHeader()->sizeHint().height() +
                           grid_->verticalHeader()->length() + 2 * frame + 70 + 4);
    // Stands in when Qt knows no screen for the window.
    QSize room(1600, 1000);
    if (const QScreen* screen = this->screen()) {
        room = screen->availableGeometry().size() * 9 / 10;
    }
    // The order matters: the screen limit is applied last and so wins over the dialog's own size.
    resize(wanted.expandedTo(size()).boundedTo(room));
}

bool CpdEditorDialog::editExpertCpd(QWidget* parent, const BayesNet& network, BnNode& node) {
    if (!CpdTable::canShow(node, CpdMode::Edit)) {
        return false;
    }
    CpdEditorDialog dialog(network, node, CpdMode::Edit, parent);
    // exec() has to run first, as changed() gets its final value in the OK handler. After Cancel
    // or Escape the result is false, whatever changed() says.
    return dialog.exec() == QDialog::Accepted && dialog.changed();
}

void CpdEditorDialog::viewDataCpd(QWidget* parent, const BayesNet& network, BnNode& node) {
    if (!CpdTable::canShow(node, CpdMode::View)) {
        return;
    }
    CpdEditorDialog dialog(network, node, CpdMode::View, parent);
    dialog.exec();
}

// No layout manager looks after the grid, so it is placed again at each new window size.
void CpdEditorDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOutGrid();
}

void CpdEditorDialog::fitColumns() {
    grid_->resizeColumnsToContents();
    const QFontMetrics headerMetrics(grid_->horizontalHeader()->font());
    for (int column = 0; column < model_.columnCount(); ++column) {
        int width = grid_->columnWidth(column);
        // A header with line breaks needs only the width of its longest line, so the lines are
        // measured one by one.
        const QStringList lines = model_.headerData(column, Qt::Horizontal).toString().split('\n');
        for (const QString& line : lines) {
            width = std::max(width, headerMetrics.horizontalAdvance(line));
        }
        grid_->setColumnWidth(column, std::max(width, kNarrowestColumn));
    }
}

// Computes the size at which the whole table would show without scroll bars, and leaves it to
// cpdGridGeometry to cut that to the window.
void CpdEditorDialog::layOutGrid() {
    const int frame = grid_->frameWidth();
    const QSize wanted(grid_->horizontalHeader()->length() + 2 * frame,
                       grid_->horizontalHeader()->height() + grid_->verticalHeader()->length() +
                           2 * frame);
    grid_->setGeometry(
        cpdGridGeometry(size(), wanted, style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
}

}  // namespace quillmap
