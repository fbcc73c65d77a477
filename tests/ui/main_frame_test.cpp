// The shell: one document of each kind, the view switches, closing, recent files, bad files.
#include <QAction>
#include <QFileInfo>
#include <QPrinter>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include "editing/editing_transactions.h"
#include "support/recording_prompter.h"
#include "private_settings.h"
#include "support/temp_dir.h"
#include "ui/cmain_frame.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/coutput_view.h"
#include "ui/cvuko_doc.h"
#include "ui/cvuko_view.h"

using namespace quillmap;
using quillmap::testing::RecordingPrompter;
using quillmap::testing::TempDir;

namespace {

// A complete main window for one test. The prompter and the state are handed to the frame, so they
// stand before it: members are built in this order and destroyed in reverse, and the frame goes
// first.
struct Shell {
    RecordingPrompter prompter;
    ApplicationState state;
    CMainFrame frame{prompter, state, DialogServices{}};

    Shell() { frame.show(); }
    // Counts the windows inside the MDI area, one for each view that is open, whatever kind of
    // document it belongs to.
    int frameCount() { return static_cast<int>(frame.findChild<QMdiArea*>()->subWindowList().size()); }
    // Only puts the name together; nothing is created on disk.
    QString path(const TempDir& dir, const char* name) {
        return QString::fromStdString((dir.path() / name).string());
    }
};

// A small saved network with nodes named after rows of the tiny example data.
QString savedNetwork(const TempDir& dir, const char* name) {
    // The file is built with a document and prompter of its own, which are gone when the function
    // returns, so a test's shell has no part in it and sees only the finished file.
    RecordingPrompter prompter;
    NetworkDocument document(prompter);
    NodeProperties values;
    values.name = "TP53";
    createNodeAt(document, 100, 100, values);
    // The same values are used again with another name, so the two nodes differ in name and
    // position only.
    values.name = "MDM2";
    createNodeAt(document, 300, 100, values);
    const auto path = dir.path() / name;
    document.save(path);
    return QString::fromStdString(path.string());
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs once before the first test. The object is kept in a member and not in a local variable,
    // so it stays in force for all the tests and not just for this function.
    void initTestCase() { settings_ = std::make_unique<quillmap::testing::PrivateSettings>(); }

    // The file exists but does not hold a network. The test follows the refusal through every
    // place it could leave a trace: the return value, the messages, the document, the windows and
    // the recent files.
    void malformedNetworkLeavesNothingOpen() {
        Shell shell;
        TempDir dir;
        const auto broken = dir.write("broken.bn", "1\n2\n");
        QVERIFY(!shell.frame.openDocumentFile(QString::fromStdString(broken.string())));
        // Comparing the whole list also shows that the failure is reported once and not several
        // times.
        QCOMPARE(shell.prompter.texts(), std::vector<std::string>{"Error in the network file"});
        QVERIFY(shell.frame.networkDocument() == nullptr);
        QCOMPARE(shell.frameCount(), 0);
        // The list may hold other entries; what matters is that the refused path is not among
        // them.
        QVERIFY(shell.frame.recentFiles().isEmpty() ||
                !shell.frame.recentFiles().contains(QString::fromStdString(broken.string())));
    }

    void malformedAveragedFileLeavesNothingOpen() {
        Shell shell;
        TempDir dir;
        const auto broken = dir.write("broken.matrix", "garbage");
        QVERIFY(!shell.frame.openDocumentFile(QString::fromStdString(broken.string())));
        // Pins that there is one message, without fixing its wording.
        QCOMPARE(shell.prompter.messages.size(), std::size_t{1});
        QVERIFY(shell.frame.averagedDocument() == nullptr);
        QCOMPARE(shell.frameCount(), 0);
    }

    // Opening a second network takes the place of the first one, and the windows of the first go
    // with it.
    void oneNetworkDocumentAtATime() {
        Shell shell;
        TempDir dir;
        const QString first = savedNetwork(dir, "first.bn");
        const QString second = savedNetwork(dir, "second.bn");
        QVERIFY(shell.frame.openDocumentFile(first));
        QVERIFY(shell.frame.canvasView() != nullptr);
        QCOMPARE(shell.frame.networkDocument()->network()->nodeCount(), std::size_t{2});
        shell.frame.showOutput();
        // The canvas opened together with the document, and the output view makes two.
        QCOMPARE(shell.frameCount(), 2);
        // Showing a view again reuses its frame.
        shell.frame.showCanvas();
        QCOMPARE(shell.frameCount(), 2);
        QVERIFY(shell.frame.command(FrameCommand::Canvas)->isChecked());
        QVERIFY(shell.frame.openDocumentFile(second));
        QVERIFY(shell.frame.networkDocument()->pathName().endsWith(QStringLiteral("second.bn")));
        // Waits, because closed sub-windows leave the MDI area only once events are handled. The
        // old canvas and the old output view go, and the canvas of the second file stays.
        QTRY_COMPARE(shell.frameCount(), 1);
    }

    void closingTheCanvasClosesTheOutputWindows() {
        Shell shell;
        QVERIFY(shell.frame.newNetworkDocument());
        shell.frame.showOutput();
        QCOMPARE(shell.frameCount(), 2);
        // Brings the canvas to the front again. The next line closes whichever window is active,
        // and without this step that would be the output view.
        shell.frame.showCanvas();
        QVERIFY(shell.frame.findChild<QMdiArea*>()->activeSubWindow()->close());
        // The document is gone as soon as the canvas has closed, while the windows may need some
        // events to disappear, so only the count below is waited for.
        QVERIFY(shell.frame.networkDocument() == nullptr);
        QTRY_COMPARE(shell.frameCount(), 0);
    }

    void closeQuestionCanKeepAModifiedDocument() {
        Shell shell;
        QVERIFY(shell.frame.newNetworkDocument());
        CVukoDoc* document = shell.frame.networkDocument();
        QStringList asked;
        // The lambda reads this variable by reference, so the test can change the answer between
        // two attempts to close.
        int answer = QMessageBox::Cancel;
        // Takes the place of the message box, so no window has to be clicked, and keeps each text
        // for the comparison.
        document->setCloseQuestion([&](const QString& text) {
            asked << text;
            return answer;
        });
        document->setModified(true);
        QVERIFY(!shell.frame.closeNetworkDocument());
        // A document that was never saved has no file name and is called "Untitled". The
        // comparison also shows that one attempt asks just once.
        QCOMPARE(asked, QStringList{QStringLiteral("Save changes to Untitled?")});
        QVERIFY(shell.frame.networkDocument() != nullptr);
        // No closes the document and gives up its changes, while the Cancel before it stopped the
        // closing.
        answer = QMessageBox::No;
        QVERIFY(shell.frame.closeNetworkDocument());
        QVERIFY(shell.frame.networkDocument() == nullptr);
    }

    void recentFilesHoldFour() {
        Shell shell;
        TempDir dir;
        QStringList opened;
        // Five files for a list of four. After the loop it holds e, d, c, b, and a.bn has dropped
        // out as the oldest.
        for (const char* name : {"a.bn", "b.bn", "c.bn", "d.bn", "e.bn"}) {
            opened << savedNetwork(dir, name);
            QVERIFY(shell.frame.openDocumentFile(opened.back()));
        }
        const QStringList recent = shell.frame.recentFiles();
        QCOMPARE(recent.size(), 4);
        QVERIFY(recent.front().endsWith(QStringLiteral("e.bn")));
        QVERIFY(recent.back().endsWith(QStringLiteral("b.bn")));
        // Opening one again moves it to the front without repeating it.
        QVERIFY(shell.frame.openDocumentFile(opened[2]));
        QVERIFY(shell.frame.recentFiles().front().endsWith(QStringLiteral("c.bn")));
        QCOMPARE(shell.frame.recentFiles().size(), 4);
    }

    // A document without any networks in it must survive the whole round: saved, closed and opened
    // again from the file just written.
    void emptyAveragedDocumentOpensSavesAndCloses() {
        Shell shell;
        TempDir dir;
        QVERIFY(shell.frame.newAveragedDocument());
        QVERIFY(shell.frame.averagedView() != nullptr);
        const QString path = shell.path(dir, "empty.matrix");
        QVERIFY(shell.frame.averagedDocument()->saveDocument(path));
        QVERIFY(shell.frame.closeAveragedDocument());
        QVERIFY(shell.frame.averagedDocument() == nullptr);
        QVERIFY(shell.frame.openDocumentFile(path));
        QVERIFY(shell.frame.averagedDocument() != nullptr);
        // A network document opens beside it.
        QVERIFY(shell.frame.newNetworkDocument());
        // Each kind of document has a place of its own, so a new network document does not close
        // the averaged one.
        QVERIFY(shell.frame.averagedDocument() != nullptr);
    }

    // A file that cannot be opened leaves the documents that are open as they were.
    void failedOpenLeavesTheOpenDocumentsAlone() {
        Shell shell;
        TempDir dir;
        const QString good = savedNetwork(dir, "good.bn");
        QVERIFY(shell.frame.openDocumentFile(good));
        // Set by hand, so the test can see that a failed open neither closes the document nor
        // resets its flag.
        shell.frame.networkDocument()->setModified(true);
        QVERIFY(shell.frame.newAveragedDocument());
        const auto broken = dir.write("broken.bn", "1\n2\n");
        // One broken file for each kind, because an open network and an open averaged document
        // could each be lost to a failed open of their own kind.
        const auto brokenMatrix = dir.write("broken.matrix", "garbage");
        QVERIFY(!shell.frame.openDocumentFile(QString::fromStdString(broken.string())));
        QVERIFY(!shell.frame.openDocumentFile(QString::fromStdString(brokenMatrix.string())));
        QVERIFY(shell.frame.networkDocument() != nullptr);
        // The document keeps the absolute path, so the expected path is made absolute as well.
        QCOMPARE(shell.frame.networkDocument()->pathName(), QFileInfo(good).absoluteFilePath());
        QVERIFY(shell.frame.networkDocument()->isModified());
        QVERIFY(shell.frame.canvasView() != nullptr);
        QVERIFY(shell.frame.averagedView() != nullptr);
        // A modified document asks before it closes. Clearing the flag lets the shell end without
        // that question.
        shell.frame.networkDocument()->setModified(false);
    }

    // An averaged network saved under a name without ".matrix" gets it, and opens again.
    void savedAveragedNetworkGetsItsExtension() {
        Shell shell;
        TempDir dir;
        QVERIFY(shell.frame.newAveragedDocument());
        QVERIFY(shell.frame.averagedDocument()->saveDocument(shell.path(dir, "d1_avg")));
        // The name is read back from the document, since it differs from the one asked for:
        // "d1_avg" has become "d1_avg.matrix".
        const QString saved = shell.frame.averagedDocument()->pathName();
        QVERIFY(saved.endsWith(QStringLiteral("d1_avg.matrix")));
        QVERIFY(QFileInfo::exists(saved));
        // Nothing may be left under the bare name, so the extension is added before the file is
        // written.
        QVERIFY(!QFileInfo::exists(shell.path(dir, "d1_avg")));
        QVERIFY(shell.frame.closeAveragedDocument());
        QVERIFY(shell.frame.openDocumentFile(saved));
        // Capitals count as the extension too; otherwise "x.MATRIX" would get a second one.
        QCOMPARE(averagedFilePath(QStringLiteral("x.MATRIX")), QStringLiteral("x.MATRIX"));
    }

    // Undo and Redo say what they would do, and the canvas's commands follow the window in front.
    void editCommandsFollowTheDocumentAndTheWindowInFront() {
        Shell shell;
        TempDir dir;
        QVERIFY(shell.frame.openDocumentFile(savedNetwork(dir, "net.bn")));
        CVukoDoc* document = shell.frame.networkDocument();
        // The states are worked out in this call, so the test repeats it after each change before
        // it looks at an action.
        shell.frame.updateCommandStates();
        QAction* undo = shell.frame.command(FrameCommand::Undo);
        QAction* redo = shell.frame.command(FrameCommand::Redo);
        QVERIFY(!undo->isEnabled());
        // The part after the tab is the shortcut as the menu shows it. With nothing to undo, the
        // text names no step.
        QCOMPARE(undo->text(), QStringLiteral("&Undo\tCtrl+Z"));
        // Gives the document one undoable step, whose name then appears in the Undo text and,
        // after the undo, in the Redo text.
        shell.frame.arrangeNodes();
        shell.frame.updateCommandStates();
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("&Undo Arrange Nodes\tCtrl+Z"));
        document->undo();
        shell.frame.updateCommandStates();
        QVERIFY(!undo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("&Redo Arrange Nodes\tCtrl+Y"));
        QVERIFY(shell.frame.command(FrameCommand::Delete)->isEnabled());
        // The window of the new document comes to the front. The network is still open, but its
        // canvas is no longer the active view.
        QVERIFY(shell.frame.newAveragedDocument());
        shell.frame.updateCommandStates();
        // Delete works on the canvas and goes off with it, while Fit To Window applies to the
        // averaged view as well and stays on.
        QVERIFY(!shell.frame.command(FrameCommand::Delete)->isEnabled());
        QVERIFY(shell.frame.command(FrameCommand::FitToWindow)->isEnabled());
        document->setModified(false);
    }

    void nodeFamilyScoreGoesToTheOutputView() {
        Shell shell;
        TempDir dir;
        QVERIFY(shell.frame.openDocumentFile(savedNetwork(dir, "net.bn")));
        CVukoDoc* document = shell.frame.networkDocument();
        // Data has to be loaded before a node can be scored. The nodes of the saved network are
        // named after rows of this file.
        QCOMPARE(document->core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        // The score is asked for the selected node, so one is selected before the command runs.
        document->addToSelection(document->network()->findByName("TP53"));
        // Without an output view nothing happens.
        shell.frame.nodeFamilyScore();
        shell.frame.showOutput();
        COutPutView* output = shell.frame.outputView();
        // Mode 0 shows that the earlier call, made without an output view, left nothing behind for
        // this view to pick up.
        QCOMPARE(output->displayMode(), 0);
        shell.frame.nodeFamilyScore();
        QCOMPARE(output->displayMode(), 2);
        const double score = document->network()->outputResult->values.front();
        // The view shows the number as %g does, with six significant digits: -12.345678 would
        // appear as -12.3457. The expected text is therefore formatted in the same way and not
        // compared as a number.
        QCOMPARE(output->shownText(), QString::asprintf("%g", score));
        // A new data file drops the value.
        document->updateAllViews(UpdateHint::DataFile);
        QCOMPARE(output->displayMode(), 0);
    }

    // Begins with an empty network that has no data, where loading data and adding an order are
    // possible but evaluating, learning, purging and undoing are not.
    void commandsAreEnabledByTheirRules() {
        Shell shell;
        QVERIFY(shell.frame.newNetworkDocument());
        QVERIFY(shell.frame.command(FrameCommand::LoadTabDelimitedData)->isEnabled());
        QVERIFY(!shell.frame.command(FrameCommand::PurgeDataCases)->isEnabled());
        QVERIFY(!shell.frame.command(FrameCommand::Evaluate)->isEnabled());
        QVERIFY(!shell.frame.command(FrameCommand::Learn)->isEnabled());
        QVERIFY(!shell.frame.command(FrameCommand::Undo)->isEnabled());
        QVERIFY(shell.frame.command(FrameCommand::AddPartialOrder)->isEnabled());
        // Selecting an area is the canvas tool that is active from the start.
        QVERIFY(shell.frame.command(FrameCommand::SelectArea)->isChecked());
        QCOMPARE(shell.frame.command(FrameCommand::Delete)->shortcut(),
                 QKeySequence(Qt::Key_Delete));
        QCOMPARE(shell.frame.command(FrameCommand::CreateNode)->statusTip(),
                 QStringLiteral("Create a new node"));
        QCOMPARE(shell.frame.command(FrameCommand::CreateNode)->toolTip(),
                 QStringLiteral("Create Node"));
        // The canvas toolbar in its order.
        auto* canvasBar = shell.frame.findChild<QToolBar*>(QStringLiteral("toolbar131"));
        QStringList names;
        for (QAction* action : canvasBar->actions()) {
            // Separators become "|", so the comparison covers the grouping as well as the order.
            // Buttons are named by their object name.
            names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        }
        // The extra parentheses keep the commas of the list from being read as separate arguments
        // of the macro.
        QCOMPARE(names, (QStringList{"Area", "|", "Create Node", "Create Edge", "Delete", "|",
                                     "Evaluate", "Randomize", "Learn", "Command 32805",
                                     "Command 32810"}));
        QVERIFY(!shell.frame.command(FrameCommand::BlankButton32805)->isEnabled());
        // Once an order is loaded, "Add Partial Order from text file" is disabled.
        shell.frame.networkDocument()->core().addPartialOrderFrom(QUILLMAP_EXAMPLES_DIR
                                                                  "/tiny_order.txt");
        // The document's own rule changes as soon as the order is loaded; the menu action follows
        // only after the next updateCommandStates().
        QVERIFY(!shell.frame.networkDocument()->canAddPartialOrder());
        shell.frame.updateCommandStates();
        QVERIFY(!shell.frame.command(FrameCommand::AddPartialOrder)->isEnabled());
    }



    void printingDrawsAPage() {
        Shell shell;
        TempDir dir;
        QVERIFY(shell.frame.openDocumentFile(savedNetwork(dir, "net.bn")));
        const QString pdf = shell.path(dir, "net.pdf");
        QPrinter printer(QPrinter::HighResolution);
        // Printing goes into a PDF file, so the test needs no printer and has something to look at
        // afterwards.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        shell.frame.canvasView()->printTo(printer);
        // Only checks that something was written; what the page looks like is not compared.
        QVERIFY(QFileInfo(pdf).size() > 0);
    }

    void arrangeNodesIsUndoable() {
        Shell shell;
        TempDir dir;
        QVERIFY(shell.frame.openDocumentFile(savedNetwork(dir, "net.bn")));
        CVukoDoc* document = shell.frame.networkDocument();
        // The network returns its general node type, while the position belongs to CanvasNode,
        // hence the cast.
        auto* tp53 = static_cast<CanvasNode*>(document->network()->findByName("TP53"));
        const int x = tp53->x;
        const int y = tp53->y;
        shell.frame.arrangeNodes();
        QVERIFY(document->isModified());
        QVERIFY(document->canUndo());
        document->undo();
        // Looked up again and not reused, because an undo may put back other node objects and
        // leave the old pointer without a node.
        tp53 = static_cast<CanvasNode*>(document->network()->findByName("TP53"));
        QCOMPARE(tp53->x, x);
        QCOMPARE(tp53->y, y);
    }

  private:
    std::unique_ptr<quillmap::testing::PrivateSettings> settings_;
};

// Supplies a main() with its own QApplication, so these tests are a program of their own.
QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
