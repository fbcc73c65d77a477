/*
 * Drives NodePropertyDialog as a user would, through its boxes and buttons, and checks both what
 * the widgets show and what values() reads back from them. The tests start from an empty dialog,
 * as for a new node, or from a NodeProperties value built by a small helper. One test carries the
 * values on into createNodeAt and changeNodeProperties, with a RecordingPrompter collecting the
 * messages, because the dialog accepts text that those functions refuse. The last test opens the
 * modal dialog through editRowDefaults, so its checks run from a timer that has to be queued
 * before that call.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "dialog_tests.h"
#include "editing/editing_transactions.h"
#include "model/data_type.h"
#include "support/recording_prompter.h"
#include "ui/dialogs/node_property_dialog.h"

namespace quillmap::testing {

namespace {

// Reads the entries of the drop-down list in order and leaves out the text in the edit field. That
// lets a test tell an offered choice from a text that merely stands in the box.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// Sets the four fields the dialog's text and type widgets start from. The root and leaf flags keep
// the defaults of NodeProperties, so a test that needs them sets them on the returned value.
NodeProperties existing(std::int32_t type, const std::string& states, const std::string& limits) {
    NodeProperties values;
    values.name = "TP53";
    values.dataType = type;
    values.statesText = states;
    values.limitsText = limits;
    return values;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot whose name ends in _data
// supplies the rows for the slot it is named after. The class has Q_OBJECT inside a .cpp file, so
// the .moc include at the end is needed for it to link.
class NodePropertyDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void newNodeShowsLog2WithItsDefaults() {
        NodePropertyDialog dialog;
        QVERIFY(dialog.windowTitle().isEmpty());
        QCOMPARE(dialog.nameBox()->text(), QString());
        // Three states go with two limits, one less than the states. The refusal checked in
        // badTextGetsTheTransactionsMessages depends on this default.
        QCOMPARE(dialog.statesBox()->currentText(), QStringLiteral("down,constant,up"));
        QCOMPARE(dialog.limitsBox()->currentText(), QStringLiteral("-1,1"));
        QVERIFY(dialog.limitsBox()->isEnabled());
        QVERIFY(dialog.typeButton(DataType::kLog2Expression)->isChecked());
        QCOMPARE(dialog.values().dataType, DataType::kLog2Expression);
        QCOMPARE(dialog.values().statesText, std::string("down,constant,up"));
        QCOMPARE(dialog.values().limitsText, std::string("-1,1"));
        QVERIFY(!dialog.values().rootNode && !dialog.values().leafNode);
        QCOMPARE(itemsOf(dialog.statesBox()),
                 QStringList({"down,constant,up", "active, inactive"}));
        // The list offers the limits of both expression types, although only the log2 pair is in
        // the edit field.
        QCOMPARE(itemsOf(dialog.limitsBox()), QStringList({"-1,1", "0.5,2"}));
    }

    void controlsCarryTheirTexts() {
        NodePropertyDialog dialog;
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancle"));
        // The index is the number of the data type itself: after a click on typeButton(n),
        // values().dataType is n.
        QCOMPARE(dialog.typeButton(0)->text(), QStringLiteral("log2 (expression)"));
        QCOMPARE(dialog.typeButton(1)->text(), QStringLiteral("expression"));
        QCOMPARE(dialog.typeButton(2)->text(), QStringLiteral("string"));
        QCOMPARE(dialog.typeButton(3)->text(), QStringLiteral("continuous value"));
        QCOMPARE(dialog.rootBox()->text(), QStringLiteral("Root Node"));
        QCOMPARE(dialog.leafBox()->text(), QStringLiteral("Leaf Node"));
        QCOMPARE(dialog.linearParentBox()->text(), QStringLiteral("Linear Parent"));
        // Asks isHidden() and not isVisible(): this dialog is never shown, so isVisible() would be
        // false for the other boxes too. isHidden() tells a hidden child from one that merely
        // waits for its parent.
        QVERIFY(dialog.linearParentBox()->isHidden());
        QCOMPARE(dialog.nameBox()->maxLength(), 256);
    }

    // Each type button puts in its states and limits and enables or disables the limits box.
    void typeButtonsApplyTheirDefaults_data() {
        // The rows fill the columns by position, while QFETCH looks them up by name and type, so
        // both must match the fetching test.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<bool>("limitsEnabled");
        QTest::newRow("log2") << 0 << "down,constant,up" << "-1,1" << true;
        QTest::newRow("expression") << 1 << "down,constant,up" << "0.5,2" << true;
        // The string and continuous rows both clear the two texts. They differ in the last column:
        // an empty limits box is disabled for a string but stays open for typing for a continuous
        // value.
        QTest::newRow("string") << 2 << "" << "" << false;
        QTest::newRow("continuous") << 3 << "" << "" << true;
    }
    // Row "expression" starts from type 2 and the other rows from type 1, so the clicked button is
    // never the one already checked. The texts "a,b" and "3" match no expected value, so a field
    // that the click left alone fails its comparison.
    void typeButtonsApplyTheirDefaults() {
        QFETCH(int, type);
        QFETCH(QString, states);
        QFETCH(QString, limits);
        QFETCH(bool, limitsEnabled);
        // Start from another type, so every field really changes.
        NodePropertyDialog dialog(existing(type == 1 ? 2 : 1, "a,b", "3"));
        dialog.typeButton(type)->click();
        QCOMPARE(dialog.statesBox()->currentText(), states);
        QCOMPARE(dialog.limitsBox()->currentText(), limits);
        QCOMPARE(dialog.limitsBox()->isEnabled(), limitsEnabled);
        QCOMPARE(dialog.values().dataType, type);
        QCOMPARE(dialog.values().statesText, states.toStdString());
        QCOMPARE(dialog.values().limitsText, limits.toStdString());
    }

    // A gene cluster has no button of its own. The dialog shows it as log2 and disables buttons 1
    // to 3, so the user cannot move the node to another type.
    void geneClusterNodeKeepsLog2AndLocksTheOtherTypes() {
        NodePropertyDialog dialog(existing(DataType::kGeneCluster, "down,constant,up", "-1,1"));
        QVERIFY(dialog.typeButton(0)->isChecked());
        QVERIFY(dialog.typeButton(0)->isEnabled());
        for (int type = 1; type <= 3; ++type) {
            QVERIFY(!dialog.typeButton(type)->isEnabled());
        }
        // The type follows the checked button, so the kGeneCluster passed in does not come back
        // from values().
        QCOMPARE(dialog.values().dataType, DataType::kLog2Expression);
    }

    void existingValuesAreShownAndTypedLimitsJoinTheList() {
        NodeProperties values = existing(DataType::kExpression, "low,high", "-2.5");
        values.rootNode = true;
        values.leafNode = true;
        NodePropertyDialog dialog(values);
        QCOMPARE(dialog.nameBox()->text(), QStringLiteral("TP53"));
        QVERIFY(dialog.typeButton(1)->isChecked());
        QCOMPARE(dialog.statesBox()->currentText(), QStringLiteral("low,high"));
        QCOMPARE(dialog.limitsBox()->currentText(), QStringLiteral("-2.5"));
        // currentText() alone would also pass for a text that was only put in the edit field.
        // Looking in the list shows that the node's own limits and states became choices there.
        QVERIFY(itemsOf(dialog.limitsBox()).contains("-2.5"));
        QVERIFY(itemsOf(dialog.statesBox()).contains("low,high"));
        QVERIFY(dialog.rootBox()->isChecked() && dialog.leafBox()->isChecked());
        QCOMPARE(dialog.values().name, std::string("TP53"));
        QVERIFY(dialog.values().rootNode && dialog.values().leafNode);
    }

    void emptyLimitsDisableTheirBox() {
        NodePropertyDialog dialog(existing(DataType::kString, "A,B,C", ""));
        QVERIFY(!dialog.limitsBox()->isEnabled());
        QCOMPARE(dialog.limitsBox()->currentText(), QString());
        QVERIFY(dialog.typeButton(2)->isChecked());
    }

    // values() reads the widgets at the moment of the call, so edits show up before OK is pressed
    // and can still be read after the dialog has been accepted.
    void editsAreReadBackAndOkAcceptsThem() {
        NodePropertyDialog dialog;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // Key clicks pass through the line edit's own input handling, unlike setText(). The name
        // stays in lower case here; the dialog does not change it.
        QTest::keyClicks(dialog.nameBox(), "gata1");
        QCOMPARE(dialog.values().name, std::string("gata1"));
        dialog.statesBox()->setEditText("lo,mid,hi");
        QCOMPARE(dialog.values().statesText, std::string("lo,mid,hi"));
        dialog.limitsBox()->setEditText("-3,3");
        dialog.leafBox()->click();
        QVERIFY(dialog.values().leafNode);
        dialog.okButton()->click();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.values().limitsText, std::string("-3,3"));
    }

    void cancleRejects() {
        NodePropertyDialog dialog;
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.cancelButton()->click();
        // The signal count is the telling check: a QDialog's result is Rejected from the start, so
        // the next comparison would hold even without a click.
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A name longer than the box allows is cut at 256 characters; blanks, bad limits and
    // empty states reach the transactions, which give their messages.
    void badTextGetsTheTransactionsMessages() {
        // The document sends its messages to this prompter, so the prompter is declared first and
        // outlives it.
        RecordingPrompter prompter;
        NetworkDocument document(prompter);
        // Each call uses a fresh dialog and leaves the states at their three defaults. The values
        // are returned as a copy, since the dialog is gone when the lambda ends.
        const auto typedIntoNewDialog = [](const QString& name, const QString& limits) {
            NodePropertyDialog dialog;
            dialog.nameBox()->setText(name);
            dialog.limitsBox()->setEditText(limits);
            dialog.okButton()->click();
            return dialog.values();
        };
        // The 300 letters are cut by the line edit's maximum length, before any transaction sees
        // the name. Each "n" is one byte, so size() gives 256.
        QCOMPARE(typedIntoNewDialog(QString(300, QLatin1Char('n')), "-1,1").name.size(),
                 std::size_t{256});
        QVERIFY(!createNodeAt(document, 5, 5, typedIntoNewDialog("my gene", "-1,1")));
        QCOMPARE(prompter.texts().back(), std::string("No space is allowed in node's name"));
        // "-1" is one limit, but the three default states need 3 - 1 = 2, so the node is refused.
        QVERIFY(!createNodeAt(document, 5, 5, typedIntoNewDialog("gata1", "-1")));
        QCOMPARE(prompter.texts().back(),
                 std::string("Error: The number of discritization limits should be equal to the "
                             "number of state values minus one."));
        // Both refused calls must leave the network without a node; the begin() further down
        // relies on the next node being the first one.
        QCOMPARE(document.network()->nodeCount(), 0u);

        QVERIFY(createNodeAt(document, 5, 5, typedIntoNewDialog("gata1", "-1,1")));
        BnNode* node = *document.network()->bnNodes().begin();
        NodePropertyDialog change(currentNodeProperties(*node));
        // The name was typed as "gata1" and comes back in capitals, which happens on the way
        // through createNodeAt and not in the dialog.
        QCOMPARE(change.values().name, std::string("GATA1"));
        QCOMPARE(change.values().limitsText, std::string("-1,1"));
        change.statesBox()->setEditText(QString());
        change.okButton()->click();
        // The dialog accepted the empty states; the refusal comes from changeNodeProperties, which
        // returns 0 and leaves the reason with the prompter.
        QCOMPARE(changeNodeProperties(document, *node, change.values()), 0);
        QCOMPARE(prompter.texts().back(), std::string("Node state can not be empty"));
    }

    // The dialog for the genes of a data file: no name and no flags, the defaults of a new node,
    // the type buttons doing what they do for a node; every label whole.
    void rowDefaultsOfferTheNewNodeDefaults() {
        // A failed QVERIFY inside the lambda returns from the lambda only, not from the test. This
        // flag is set after the checks, so the test can see that they were all passed.
        bool shownAsExpected = false;
        // editRowDefaults blocks until the dialog closes, so the checks are queued first and run
        // in the event loop of the modal dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<NodePropertyDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QVERIFY(!dialog->nameBox()->isVisible());
            QVERIFY(!dialog->rootBox()->isVisible() && !dialog->leafBox()->isVisible());
            QCOMPARE(dialog->statesBox()->currentText(), QStringLiteral("down,constant,up"));
            QCOMPARE(dialog->limitsBox()->currentText(), QStringLiteral("-1,1"));
            QVERIFY(dialog->typeButton(DataType::kLog2Expression)->isChecked());
            // A label may wrap between words but not inside one, so each word is measured alone
            // against the width of the label.
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                for (const QString& word : label->text().split(QLatin1Char(' '))) {
                    QVERIFY2(label->fontMetrics().horizontalAdvance(word) <= label->width(),
                             qPrintable(label->text()));
                }
            }
            // The switch to expression changes the limits from "-1,1" to "0.5,2" and keeps the
            // states. The comparisons after the call show that these edits, and not the starting
            // defaults, are returned.
            dialog->typeButton(DataType::kExpression)->click();
            shownAsExpected = true;
            dialog->okButton()->click();
        });
        const std::optional<NodeProperties> values = NodePropertyDialog::editRowDefaults(nullptr);
        QVERIFY(shownAsExpected);
        QVERIFY(values.has_value());
        QCOMPARE(values->dataType, DataType::kExpression);
        QCOMPARE(values->limitsText, std::string("0.5,2"));
        QCOMPARE(values->statesText, std::string("down,constant,up"));
    }
};

QUILLMAP_DIALOG_SUITE(NodePropertyDialogTest);

}  // namespace quillmap::testing

#include "node_property_dialog_test.moc"
