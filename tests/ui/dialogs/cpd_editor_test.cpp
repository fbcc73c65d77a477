/*
 * Tests how a node's probability table is shown, edited, normalised and committed, and how the
 * window around it is sized. The table tests build a small network and work on a CpdTable, or on a
 * CpdEditorDialog, over one of its nodes. Edits go straight into the node's expert CPD, so the
 * checks read the CPD itself as well as the shown text. Grid column 0 holds the row labels and
 * state s sits in column s + 1, so row r and column c stand for cell r x states + c - 1.
 */
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <cmath>
#include <limits>

#include "dialog_tests.h"
#include "editing/editing_transactions.h"
#include "support/recording_prompter.h"
#include "ui/dialogs/c_number_text.h"
#include "ui/dialogs/cpd_editor_dialog.h"
#include "ui/dialogs/cpd_grid_geometry.h"

namespace quillmap::testing {

namespace {

// A document with nodes made as the canvas makes them.
class CpdNetwork {
  public:
    CpdNetwork() : document_(prompter_) {}

    // The limits go with the states: one limit for two states ("0"), two for three ("-1,1"). The
    // node is looked up by name after its creation, so a name should be used once per network.
    BnNode& node(const std::string& name, const std::string& states, const std::string& limits) {
        NodeProperties values;
        values.name = name;
        values.statesText = states;
        values.limitsText = limits;
        if (!createNodeAt(document_, 10, 10, values)) {
            // QVERIFY cannot be used here: it leaves its function by a plain return, and this one
            // has to return a node.
            throw std::runtime_error("node not created: " + name);
        }
        return *network().findByName(name);
    }
    void edge(BnNode& from, BnNode& to) {
        if (!createEdgeBetween(document_, from, to)) {
            throw std::runtime_error("edge not created");
        }
    }
    CanvasNet& network() { return *document_.network(); }

  private:
    // Declared before document_, because members are initialised in declaration order and the
    // document is constructed with this prompter.
    RecordingPrompter prompter_;
    NetworkDocument document_;
};

// C with parents A (2 states) and B (3 states), 3 states of its own; cell i of its expert CPD
// holds i / 100.
struct TwoParents {
    // Members are initialised from top to bottom, so net must come first. The references stay in
    // use while more nodes and edges are added, so they rely on the network not moving its nodes.
    CpdNetwork net;
    BnNode& a = net.node("A", "a0,a1", "0");
    BnNode& b = net.node("B", "b0,b1,b2", "-1,1");
    BnNode& c = net.node("C", "down,constant,up", "-1,1");

    TwoParents() {
        net.edge(a, c);
        net.edge(b, c);
        Cpd& expert = *c.tables.expertCpd;
        // The fill comes after both edges, when the table has 2 x 3 x 3 = 18 cells; they get 0.00
        // to 0.17.
        for (std::uint64_t i = 0; i < expert.cellCount(); ++i) {
            expert[i] = static_cast<double>(i) / 100.0;
        }
    }
};

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without that ending. The class holds no state, so no test depends on what
// another one changed.
class CpdEditorTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void rootNodeHasOneRowAndAColumnPerState() {
        CpdNetwork net;
        BnNode& x = net.node("X", "down,constant,up", "-1,1");
        CpdTable table(net.network(), x, CpdMode::Edit);
        QCOMPARE(table.rowCount(), std::size_t{1});
        QCOMPARE(table.columnCount(), std::size_t{4});
        QCOMPARE(table.headerText(0), std::string("Parents"));
        QCOMPARE(table.headerText(1), std::string("X=down"));
        QCOMPARE(table.headerText(2), std::string("X=constant"));
        QCOMPARE(table.headerText(3), std::string("X=up"));
        QCOMPARE(table.rowLabel(0), std::string("root node "));
        // A new root node with three states starts at 1/3, shown with six decimals.
        QCOMPARE(table.cellText(0, 1), std::string("0.333333"));
        QVERIFY(!table.supportColour(0, 1).has_value());
    }

    void rowsFollowTheParentConfigurations() {
        TwoParents family;
        CpdTable table(family.net.network(), family.c, CpdMode::Edit);
        QCOMPARE(table.rowCount(), std::size_t{6});
        QCOMPARE(table.rowLabel(0), std::string("A=a0  B=b0  "));
        // B changes fastest: the row is 3 x A's state + B's state, so row 3 is a1 with b0 and row
        // 5 is a1 with b2.
        QCOMPARE(table.rowLabel(3), std::string("A=a1  B=b0  "));
        QCOMPARE(table.rowLabel(5), std::string("A=a1  B=b2  "));
        // Row 3, column 1 is cell 3 x 3 + 0 = 9, which the fixture filled with 9 / 100.
        QCOMPARE(table.tableCell(3, 1), std::uint64_t{9});
        QCOMPARE(table.cellText(3, 1), std::string("0.090000"));
        QCOMPARE(table.cellText(3, 2), std::string("0.100000"));
        QCOMPARE(table.cellText(3, 3), std::string("0.110000"));
    }

    // Text typed into a cell: stored by atof, shown in "%f" (a text that starts with a number;
    // the others are refused, below).
    void typedTextIsStoredByAtof_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << "0.7" << 0.7 << "0.700000";
        // atof skips the leading blanks, reads -2.5e-1 and stops at the x.
        QTest::newRow("blanks and trailing text") << "  -2.5e-1xyz" << -0.25 << "-0.250000";
        QTest::newRow("plus sign") << "+3" << 3.0 << "3.000000";
        // Reading stops at the comma, so only the 0 before it counts.
        QTest::newRow("decimal comma") << "0,5" << 0.0 << "0.000000";
        QTest::newRow("hexadecimal") << "0x10" << 16.0 << "16.000000";
        // The CPD keeps all seven decimals; only the shown text is rounded to six.
        QTest::newRow("many decimals") << "0.1234567" << 0.1234567 << "0.123457";
        QTest::newRow("overflow") << "1e400" << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("underflow") << "1e-400" << 0.0 << "0.000000";
    }
    void typedTextIsStoredByAtof() {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        TwoParents family;
        CpdTable table(family.net.network(), family.c, CpdMode::Edit);
        // Row 1, column 2 is cell 1 x 3 + 1 = 4.
        table.endEdit(1, 2, typed.toStdString());
        QCOMPARE((*family.c.tables.expertCpd)[4], stored);
        QCOMPARE(QString::fromStdString(table.cellText(1, 2)), shown);
        QVERIFY(table.gridModified());
        // The neighbour keeps its 3 / 100: storing one cell does not rescale the rest of its row.
        QCOMPARE((*family.c.tables.expertCpd)[3], 0.03);
    }

    // A text that is no number at all is refused: the cell keeps its value, the table is not
    // counted as modified, and the dialog says why.
    void textsWithoutANumberAreRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("word") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("sign alone") << "-";
        QTest::newRow("point alone") << ".";
        QTest::newRow("number after a word") << "p0.5";
    }
    void textsWithoutANumberAreRefused() {
        QFETCH(QString, typed);
        TwoParents family;
        CpdTable table(family.net.network(), family.c, CpdMode::Edit);
        const double before = (*family.c.tables.expertCpd)[4];
        // atof returns 0 both for "0" and for a text without a number, so its result alone cannot
        // tell the two apart. endEdit reports the refusal by returning false.
        QVERIFY(!table.endEdit(1, 2, typed.toStdString()));
        QCOMPARE((*family.c.tables.expertCpd)[4], before);
        QCOMPARE(table.cellText(1, 2), formatFixed(before));
        QVERIFY(!table.gridModified());

        CpdEditorDialog dialog(family.net.network(), family.c, CpdMode::Edit);
        QAbstractItemModel& model = *dialog.grid()->model();
        // The model passes the refusal on as a false from setData, and the label quotes the text
        // as typed, even when it is empty.
        QVERIFY(!model.setData(model.index(1, 2), typed));
        QCOMPARE(dialog.refusalLabel()->text(),
                 QStringLiteral("\"%1\" is not a number; the cell keeps its value").arg(typed));
        QCOMPARE(model.index(1, 2).data().toString(), QString::fromStdString(formatFixed(before)));
    }

    void aCancelledEditChangesNoCellButCounts() {
        TwoParents family;
        CpdTable table(family.net.network(), family.c, CpdMode::Edit);
        // nullopt stands for a cancelled edit. It sets gridModified() although the cell keeps its
        // value, unlike a refused text, which leaves the flag clear.
        table.endEdit(0, 1, std::nullopt);
        QVERIFY(table.gridModified());
        QCOMPARE((*family.c.tables.expertCpd)[0], 0.0);
        // Column 0 and rows past the end are not cells.
        table.endEdit(0, 0, std::string("5"));
        // Rows run from 0 to 5; row 6, column 1 would be cell 18, one past the last.
        table.endEdit(6, 1, std::string("5"));
        QCOMPARE(table.cellText(0, 1), std::string("0.000000"));
    }

    void okCommitsSixDecimals() {
        CpdNetwork net;
        BnNode& x = net.node("X", "down,constant,up", "-1,1");
        CpdTable table(net.network(), x, CpdMode::Edit);
        table.ok();
        QVERIFY(!table.changed());
        // OK without an edit leaves full precision in place. QCOMPARE allows doubles a relative
        // difference of only about 1e-12, so a value rounded to 0.333333 would fail here.
        QCOMPARE((*x.tables.expertCpd)[0], 1.0 / 3.0);
        table.endEdit(0, 1, std::string("0.1234567"));
        table.ok();
        QVERIFY(table.changed());
        QCOMPARE((*x.tables.expertCpd)[0], 0.123457);
        // After an edit, OK also rounds cells nobody typed in: this one goes from 1/3 to 0.333333.
        QCOMPARE((*x.tables.expertCpd)[1], 0.333333);
    }

    void resetThenCancelLeavesZerosAndNoChange() {
        TwoParents family;
        CpdEditorDialog dialog(family.net.network(), family.c, CpdMode::Edit);
        dialog.resetButton()->click();
        QCOMPARE(dialog.grid()->model()->index(3, 2).data().toString(), QStringLiteral("0.000000"));
        dialog.cancelButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.changed());
        // Reads the node's CPD rather than the grid: the zeros were written there by Reset, and
        // Cancel does not bring back 0.00 to 0.17.
        for (const double value : family.c.tables.expertCpd->values()) {
            QCOMPARE(value, 0.0);
        }
    }

    // The window opens at the size of its table: every column and row of a two-parent table
    // shows without scrolling (within the screen).
    void theWindowSizesItselfToItsTable() {
        TwoParents family;
        CpdEditorDialog dialog(family.net.network(), family.c, CpdMode::Edit);
        dialog.show();
        // The sizes are measured only after the window is exposed, when its layout has been
        // applied.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QTableView& grid = *dialog.grid();
        // length() is the sum of all section sizes; while it is no larger than the viewport,
        // nothing has to scroll.
        QVERIFY(grid.horizontalHeader()->length() <= grid.viewport()->width());
        QVERIFY(grid.verticalHeader()->length() <= grid.viewport()->height());
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
        QVERIFY(!grid.verticalScrollBar()->isVisible());
    }

    void normalizeShowsTheNormalisedRow() {
        CpdNetwork net;
        BnNode& y = net.node("Y", "off,on", "0");
        (*y.tables.expertCpd)[0] = 1.0;
        (*y.tables.expertCpd)[1] = 3.0;
        CpdEditorDialog dialog(net.network(), y, CpdMode::Edit);
        // The row sums to 4, so the cells become 1 / 4 = 0.25 and 3 / 4 = 0.75.
        dialog.normalizeButton()->click();
        QCOMPARE(dialog.grid()->model()->index(0, 1).data().toString(), QStringLiteral("0.250000"));
        QCOMPARE(dialog.grid()->model()->index(0, 2).data().toString(), QStringLiteral("0.750000"));
        QCOMPARE((*y.tables.expertCpd)[1], 0.75);
        // The table changed, so the document is to be marked modified.
        QVERIFY(dialog.changed());
        // OK must not clear the change that Normalize has already recorded.
        dialog.okButton()->click();
        QVERIFY(dialog.changed());

        // A table that is already normalised stays as it was.
        CpdTable again(net.network(), y, CpdMode::Edit);
        // 0.25 + 0.75 is exactly 1, so dividing by the sum gives no cell a new value.
        again.normalize();
        QVERIFY(!again.changed());
    }

    void viewModeShowsOnlyOk() {
        TwoParents family;
        CpdEditorDialog view(family.net.network(), family.c, CpdMode::View);
        QCOMPARE(view.windowTitle(), QStringLiteral("Conditional Probability Table"));
        // isHidden() tells whether a widget itself was hidden. isVisible() would be false for
        // every button here, as the dialog is never shown.
        QVERIFY(!view.okButton()->isHidden());
        QVERIFY(view.cancelButton()->isHidden());
        QVERIFY(view.resetButton()->isHidden());
        QVERIFY(view.normalizeButton()->isHidden());
        QVERIFY(!(view.grid()->model()->flags(view.grid()->model()->index(0, 1)) &
                  Qt::ItemIsEditable));
        // Reset does nothing to the data CPD.
        const std::vector<double> before(family.c.tables.dataCpd->values().begin(),
                                         family.c.tables.dataCpd->values().end());
        // Called on the table directly, as the buttons are hidden: reset() and normalize() must
        // themselves leave the data alone in view mode.
        view.table().reset();
        view.table().normalize();
        QVERIFY(std::equal(before.begin(), before.end(),
                           family.c.tables.dataCpd->values().begin()));

        CpdEditorDialog edit(family.net.network(), family.c, CpdMode::Edit);
        QVERIFY(!edit.cancelButton()->isHidden() && !edit.resetButton()->isHidden() &&
                !edit.normalizeButton()->isHidden());
        const QAbstractItemModel& model = *edit.grid()->model();
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("C=constant"));
        QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(Qt::white));
        // Edit mode has no support colours, so the model returns an invalid variant for a value
        // cell and sets no background of its own.
        QVERIFY(!model.data(model.index(0, 1), Qt::BackgroundRole).isValid());
    }

    // Root node labels in view mode carry the row's count and its score, computed here with
    // the standard library's log-gamma; a row the score cannot be computed for shows " fail".
    void viewModeLabelsCarryCountAndScore() {
        CpdNetwork net;
        BnNode& x = net.node("X", "down,constant,up", "-1,1");
        net.network().priorSetting = 0;
        FamilyTable& saved = *x.tables.savedCounts;
        saved[0] = 2;
        saved[1] = 3;
        saved[2] = 5;
        CpdTable table(net.network(), x, CpdMode::View);
        // With a prior setting of 0 each cell gets a pseudo-count of 1. Counts 2, 3 and 5 give
        // lgamma(3), lgamma(4) and lgamma(6); the three pseudo-counts and the total of 13 give
        // lgamma(3) - lgamma(13).
        const double score = std::lgamma(3.0) + std::lgamma(4.0) + std::lgamma(6.0) +
                             std::lgamma(3.0) - std::lgamma(13.0);
        QVERIFY(std::abs(score + 12.021669) < 5e-7);
        QCOMPARE(table.rowLabel(0), std::string("root node  (10.000000 -12.021669)"));
        net.network().priorSetting = 5;
        // The label is computed on each call, so the same table shows the new prior at once. The
        // setting of 5 is split over the three cells, 5 / 3 for each.
        QCOMPARE(table.rowLabel(0), std::string("root node  (10.000000 -11.664591)"));

        // Counts with evidence cannot be scored.
        Assignment observed;
        observed.set(x.id(), 1);
        const std::vector<Variable> family = x.familyList();
        // Rebuilt from a single observation, the row has a total of 1; the count is still shown
        // and only the score gives way to "fail".
        QVERIFY(saved.buildFamilyWithEvidence(family, x.variable(), observed));
        QCOMPARE(table.rowLabel(0), std::string("root node  (1.000000 fail)"));
    }

    // g = floor(255 x complete / (alpha + saved)), kept within 0..255; white text up to 150.
    void supportColours_data() {
        QTest::addColumn<int>("prior");
        QTest::addColumn<double>("complete");
        QTest::addColumn<double>("saved");
        QTest::addColumn<int>("g");
        QTest::addColumn<bool>("whiteText");
        QTest::newRow("complete = saved + alpha") << 0 << 4.0 << 3.0 << 255 << false;
        QTest::newRow("no complete support") << 0 << 0.0 << 3.0 << 0 << true;
        // With a prior setting of 0 alpha is 1: 255 x 1 / (1 + 1) = 127.5, floored to 127.
        QTest::newRow("half") << 0 << 1.0 << 1.0 << 127 << true;
        // 1 + 254 makes the divisor 255, so g equals the complete count; this row and the next sit
        // on either side of the text colour limit.
        QTest::newRow("just above 150") << 0 << 151.0 << 254.0 << 151 << false;
        QTest::newRow("exactly 150") << 0 << 150.0 << 254.0 << 150 << true;
        // 255 x 10 / (1 + 1) = 1275, cut to 255.
        QTest::newRow("capped") << 0 << 10.0 << 1.0 << 255 << false;
        // Equivalent sample size 6 over 3 cells: alpha = 2.
        QTest::newRow("divided prior") << 6 << 2.0 << 2.0 << 127 << true;
        // Alpha 2 and a saved count of -2 make the divisor 0. 0 / 0 is not a number and must end
        // as 0, while 1 / 0 in the next row is infinite and must end as 255.
        QTest::newRow("zero over zero") << 6 << 0.0 << -2.0 << 0 << true;
        QTest::newRow("division by zero") << 6 << 1.0 << -2.0 << 255 << false;
    }
    void supportColours() {
        QFETCH(int, prior);
        QFETCH(double, complete);
        QFETCH(double, saved);
        QFETCH(int, g);
        QFETCH(bool, whiteText);
        CpdNetwork net;
        BnNode& x = net.node("X", "down,constant,up", "-1,1");
        net.network().priorSetting = prior;
        (*x.tables.completeCounts)[1] = complete;
        (*x.tables.savedCounts)[1] = saved;
        CpdTable table(net.network(), x, CpdMode::View);
        // The counts were set in cell 1 of the only row, which is column 2.
        const std::optional<SupportColour> colour = table.supportColour(0, 2);
        QVERIFY(colour.has_value());
        QCOMPARE(int(colour->g), g);
        QCOMPARE(colour->whiteText(), whiteText);

        CpdItemModel model(table);
        // g fills green and blue while red stays 0, so full support is cyan and no support is
        // black.
        QCOMPARE(model.data(model.index(0, 2), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(0, g, g));
        QCOMPARE(model.data(model.index(0, 2), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(whiteText ? Qt::white : Qt::black));
        // The label column keeps black text even when the row's value cells switch to white.
        QCOMPARE(model.data(model.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::black));
    }

    // A click on a value cell opens an edit box; Enter stores the text, Escape cancels.
    void inPlaceEditingThroughTheGrid() {
        TwoParents family;
        CpdEditorDialog dialog(family.net.network(), family.c, CpdMode::Edit);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableView* grid = dialog.grid();
        const QModelIndex cell = grid->model()->index(1, 2);
        // visualRect() is in viewport coordinates, so the click has to be sent to the viewport,
        // not to the grid.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        auto* box = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("0.040000"));
        // The old text comes up selected, so the typed characters replace it instead of being
        // added to it.
        QCOMPARE(box->selectedText(), box->text());
        QTest::keyClicks(box, "0.7");
        QTest::keyClick(box, Qt::Key_Return);
        // The edit box ends its edit once the key has been handled.
        QTRY_COMPARE((*family.c.tables.expertCpd)[4], 0.7);
        QCOMPARE(cell.data().toString(), QStringLiteral("0.700000"));
        // Return ends only the edit; it must not reach the dialog and press OK.
        QVERIFY(dialog.isVisible());

        CpdEditorDialog again(family.net.network(), family.c, CpdMode::Edit);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // Row 2, column 1 is cell 2 x 3 + 0 = 6, which holds 0.06.
        const QModelIndex other = again.grid()->model()->index(2, 1);
        QTest::mouseClick(again.grid()->viewport(), Qt::LeftButton, {},
                          again.grid()->visualRect(other).center());
        box = again.grid()->viewport()->findChild<QLineEdit*>();
        QVERIFY(box != nullptr);
        QTest::keyClicks(box, "9");
        QTest::keyClick(box, Qt::Key_Escape);
        // The flag is the sign that Escape has been handled; the stored 0.06 would look the same
        // before and after.
        QTRY_VERIFY(again.table().gridModified());
        QCOMPARE((*family.c.tables.expertCpd)[6], 0.06);
        QVERIFY(again.isVisible());
        // Column 0 opens no box.
        QTest::mouseClick(again.grid()->viewport(), Qt::LeftButton, {},
                          again.grid()->visualRect(again.grid()->model()->index(0, 0)).center());
        // The box of the cancelled edit may still exist, hidden until it is deleted, so a missing
        // box and an invisible one both pass.
        QVERIFY(again.grid()->viewport()->findChild<QLineEdit*>() == nullptr ||
                !again.grid()->viewport()->findChild<QLineEdit*>()->isVisible());
    }

    void gridGeometry_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("grid");
        // The grid starts at (10, 60) and keeps its wanted size while that fits the client width
        // less 30 and height less 70: here 300 <= 470 and 200 <= 330.
        QTest::newRow("fits") << QSize(500, 400) << QSize(300, 200) << QRect(10, 60, 300, 200);
        // The width is cut to 300 - 30 = 270, and the height grows by the 16 passed as third
        // argument, to 216. The next row is the same with the directions swapped.
        QTest::newRow("too wide") << QSize(300, 400) << QSize(300, 200)
                                  << QRect(10, 60, 270, 216);
        QTest::newRow("too high") << QSize(500, 200) << QSize(300, 200)
                                  << QRect(10, 60, 316, 130);
        // Cut in both directions, the grid gets no extra 16: 300 - 30 = 270 and 200 - 70 = 130.
        QTest::newRow("both") << QSize(300, 200) << QSize(300, 200) << QRect(10, 60, 270, 130);
        // 20 - 30 and 50 - 70 are negative, so both sizes stop at 0.
        QTest::newRow("tiny") << QSize(20, 50) << QSize(300, 200) << QRect(10, 60, 0, 0);
    }
    void gridGeometry() {
        QFETCH(QSize, client);
        QFETCH(QSize, wanted);
        QFETCH(QRect, grid);
        QCOMPARE(cpdGridGeometry(client, wanted, 16), grid);
    }

    void theGridFollowsTheDialogSize() {
        TwoParents family;
        CpdEditorDialog dialog(family.net.network(), family.c, CpdMode::Edit);
        dialog.show();
        dialog.resize(200, 150);
        QCOMPARE(dialog.grid()->geometry().topLeft(), QPoint(10, 60));
        // The grid may be 200 - 30 = 170 wide from x = 10. QRect::right() is left + width - 1, so
        // at full width it returns 179.
        QVERIFY(dialog.grid()->geometry().right() <= 200 - 30 + 10);
        for (int column = 0; column < 4; ++column) {
            QVERIFY(dialog.grid()->columnWidth(column) >= 10);
            const QString header = dialog.grid()->model()->headerData(column, Qt::Horizontal).toString();
            // A small window must not squeeze a column below the width of its header text.
            QVERIFY(dialog.grid()->columnWidth(column) >=
                    QFontMetrics(dialog.grid()->horizontalHeader()->font()).horizontalAdvance(header));
        }
    }
};

// Registration happens during static initialisation, before main runs. dialogSuites() creates its
// list on the first call, so the initialisation order of the test files does not matter.
QUILLMAP_DIALOG_SUITE(CpdEditorTest);

}  // namespace quillmap::testing

#include "cpd_editor_test.moc"
