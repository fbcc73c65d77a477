/*
 * Checks how prompts reach the user: the icon, text and buttons of each box, the answer that comes
 * back, and what the file and folder choosers built on the prompter return. Most tests put a
 * FakeDialogPort under QtPrompter, which takes scripted button presses and paths and records the
 * boxes and dialogs it was asked for. Two tests ask from a worker thread; the question is shown on
 * the user-interface thread, which has to keep handling events while the worker waits. One of them
 * uses real windows, with a message box over a progress dialog.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <thread>

#include "averaging/file_choosers.h"
#include "dialog_tests.h"
#include "fake_dialog_port.h"
#include "learning/folder_choosers.h"
#include "support/temp_dir.h"
#include "ui/dialogs/progress_runner.h"
#include "ui/dialogs/qt_prompter.h"

namespace quillmap::testing {

// When the scripted buttons or answers run out, the fake port acts like a user who closes the box
// or cancels the dialog. Several tests use this for their last case, so adding an entry to a
// script can change what they check.
class QtPrompterTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void messagesShowTheirExactTextWithTheIconOfTheirSeverity() {
        FakeDialogPort port;
        QtPrompter prompter(port);
        // The text ends with a line break, and the comparison below shows that it is passed on
        // untrimmed.
        prompter.message(Severity::Error, "Failed on opening database.\n");
        prompter.message(Severity::Warning, "w");
        prompter.message(Severity::Information, "i");
        prompter.message(Severity::Plain, "Node name can not be empty");
        // The boxes are recorded in the order of the calls, so index 0 is the error and index 3
        // the plain message.
        QCOMPARE(port.boxes.size(), std::size_t{4});
        QCOMPARE(port.boxes[0].text, QStringLiteral("Failed on opening database.\n"));
        QCOMPARE(port.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(port.boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(port.boxes[2].icon, QMessageBox::Information);
        QCOMPARE(port.boxes[3].icon, QMessageBox::NoIcon);
        QCOMPARE(port.boxes[3].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void questionsOfferTheButtonsOfTheirKind() {
        FakeDialogPort port;
        QtPrompter prompter(port);
        // Four presses for seven questions: the first four are answered from here, and the last
        // three find nothing left.
        port.buttons = {QMessageBox::Yes, QMessageBox::Retry, QMessageBox::Ignore,
                        QMessageBox::Retry};
        QCOMPARE(prompter.ask(QuestionKind::YesNo, "q"), Answer::Yes);
        QCOMPARE(prompter.ask(QuestionKind::AbortRetryIgnore, "q"), Answer::Retry);
        QCOMPARE(prompter.ask(QuestionKind::AbortRetryIgnore, "q"), Answer::Ignore);
        QCOMPARE(prompter.ask(QuestionKind::RetryCancel, "q"), Answer::Retry);
        // Closed boxes give the answer that changes nothing.
        QCOMPARE(prompter.ask(QuestionKind::YesNo, "q"), Answer::No);
        QCOMPARE(prompter.ask(QuestionKind::AbortRetryIgnore, "q"), Answer::Abort);
        QCOMPARE(prompter.ask(QuestionKind::RetryCancel, "q"), Answer::Cancel);
        QCOMPARE(port.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(port.boxes[1].buttons,
                 QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        // The RetryCancel box is at index 3, since AbortRetryIgnore was asked twice and takes 1
        // and 2.
        QCOMPARE(port.boxes[3].buttons, QMessageBox::Retry | QMessageBox::Cancel);
    }

    // A worker thread's question is asked on the user-interface thread; the worker waits.
    void aWorkerThreadIsAnsweredOnTheUserInterfaceThread() {
        FakeDialogPort port;
        QtPrompter prompter(port);
        port.buttons = {QMessageBox::Yes};
        std::atomic<bool> done{false};
        // Starts as an answer that this kind of question does not offer, so the Yes at the end
        // must have come from ask().
        Answer answer = Answer::Cancel;
        std::thread worker([&] {
            answer = prompter.ask(QuestionKind::YesNo, "Go on?");
            done = true;
        });
        // Waiting here handles events, and the question needs that to be shown on this thread.
        // Calling join() first would block both threads, each waiting for the other.
        QTRY_VERIFY(done.load());
        worker.join();
        // The answer is no atomic; it may be read here because join() has already ended the thread
        // that wrote it.
        QCOMPARE(answer, Answer::Yes);
        QCOMPARE(port.boxes.size(), std::size_t{1});
    }

    // Long work that asks a question (the CAUTION of an import that mixes prior settings) while
    // its progress dialog is up: the box comes over the progress dialog, takes the answer, and
    // the work goes on with it.
    void aQuestionDuringLongWorkComesOverTheProgressDialog() {
        // Made without a port, so the question opens a real message box, which the timer below
        // finds and answers.
        QtPrompter prompter;
        ProgressRunner runner(nullptr, QStringLiteral("Importing networks..."),
                              std::chrono::milliseconds(0));
        std::atomic<bool> dialogShown{false};
        QWidget* boxParent = nullptr;
        QWidget* progressDialog = nullptr;
        QTimer answerer;
        // The same timer serves both windows. It first notes that the progress dialog is up, which
        // lets the worker go on, and later presses Yes in the box. It can do so because it keeps
        // firing while run() and then the modal box handle events.
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (runner.dialog() != nullptr && runner.dialog()->isVisible()) {
                progressDialog = runner.dialog();
                dialogShown = true;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                // The parent is noted while the box is open, because the box is no longer there to
                // ask once run() has returned.
                boxParent = box->parentWidget();
                box->button(QMessageBox::Yes)->click();
            }
        });
        answerer.start(10);
        Answer answer = Answer::No;
        const ProgressRunner::Outcome outcome =
            runner.run([&](const ProgressSink&, const Cancellation&) {
                // Holds the question back until the progress dialog is visible, so that the box
                // really comes second. After 5000 waits of at least 1 ms it asks anyway, and the
                // dialogShown check then fails the test.
                for (int wait = 0; wait < 5000 && !dialogShown.load(); ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                answer = prompter.ask(QuestionKind::YesNo, "CAUTION: go on?");
                return true;
            });
        QCOMPARE(outcome.status, ProgressRunner::Status::Finished);
        QVERIFY(dialogShown.load());
        QCOMPARE(answer, Answer::Yes);
        QVERIFY(progressDialog != nullptr);
        // The two pointers are only compared. The windows behind them may be gone by now, so they
        // must not be used for anything else.
        QCOMPARE(boxParent, progressDialog);
    }

    void textFileChooserKeepsOnlyTxtFiles_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("returned");
        QTest::newRow("txt") << "/data/genes.txt" << "/data/genes.txt";
        QTest::newRow("TXT") << "/data/GENES.TXT" << "/data/GENES.TXT";
        QTest::newRow("other extension") << "/data/genes.csv" << "";
        // The extension counts in all small or all capital letters only, so ".Txt" is turned away
        // like any other extension.
        QTest::newRow("mixed case") << "/data/genes.Txt" << "";
        // An empty path stands for a cancel, and a refused file gives the same result, so a caller
        // cannot tell them apart by the path.
        QTest::newRow("cancelled") << "" << "";
    }
    void textFileChooserKeepsOnlyTxtFiles() {
        QFETCH(QString, chosen);
        QFETCH(QString, returned);
        FakeDialogPort port;
        QtPrompter prompter(port);
        port.answers = {chosen};
        QCOMPARE(QString::fromStdString(chooseTextFile(prompter, "Open Ordering File").string()),
                 returned);
        QCOMPARE(port.fileDialogs.at(0).title, QStringLiteral("Open Ordering File"));
        QCOMPARE(port.fileDialogs.at(0).filter, QStringLiteral("Text Files(*.txt)"));
    }

    void fileFiltersAddTheirPatternsOnlyWhenNotShown() {
        // A label that already shows its pattern is kept as it is, double blank included.
        // "Networks" does not show "*.bn", so it becomes "Networks (*.bn)". The entries are joined
        // with ";;", the separator Qt expects between file filters.
        QCOMPARE(fileDialogFilter({{"Existing  Average Networks(*.matrix)", "*.matrix"},
                                   {"All Files (*.*)", "*.*"},
                                   {"Networks", "*.bn"}}),
                 QStringLiteral("Existing  Average Networks(*.matrix);;All Files (*.*);;"
                                "Networks (*.bn)"));
    }

    void referenceDataThatFailsToLoadIsReportedAsAnError() {
        FakeDialogPort port;
        QtPrompter prompter(port);
        BayesNet network;
        // One answer for two calls: the first gets a path that does not exist, and the second
        // finds none left and counts as cancelled.
        port.answers = {QStringLiteral("/no/such/folder/data.txt")};
        QVERIFY(!loadReferenceData(network, prompter));
        QCOMPARE(port.fileDialogs.at(0).title, QStringLiteral("Open Database File"));
        QCOMPARE(port.boxes.size(), std::size_t{1});
        QCOMPARE(port.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(port.boxes[0].text, QStringLiteral("Failed on opening database.\n"));
        // A cancel says nothing.
        QVERIFY(!loadReferenceData(network, prompter));
        // Still the one box from the failed load, so the cancel added no message.
        QCOMPARE(port.boxes.size(), std::size_t{1});
    }

    void importFolderHasItsTitleFiltersAndSeparator() {
        FakeDialogPort port;
        QtPrompter prompter(port);
        port.answers = {QStringLiteral("/work/runs")};
        // The chooser adds the separator at the end: "/work/runs" comes back as "/work/runs/".
        QCOMPARE(chooseImportFolder(prompter).string(), std::string("/work/runs/"));
        QCOMPARE(port.folderDialogs.at(0).title,
                 QStringLiteral("Folder to Import Networks (*.bn)"));
        QCOMPARE(port.folderDialogs.at(0).filters,
                 QStringList({"Show Folders Only (.)", "Existing networks (*.bn)",
                              "All Files (*.*)"}));
        // A cancel must give a truly empty path, with no separator added to it.
        QVERIFY(chooseImportFolder(prompter).empty());
    }

    void outputFolderAsksBothOverwriteQuestions() {
        TempDir folder;
        // Each entry stands for one rule of the clean-up: a plain match, a match with its
        // extension in capitals, a network file without the leading "~", and a folder whose name
        // would match.
        folder.write("~best1.bn", "x");
        folder.write("~sub.BN", "x");
        folder.write("keep.bn", "x");
        std::filesystem::create_directory(folder.path() / "~dir.bn");
        const QString chosen = QString::fromStdString(folder.path().string());
        const std::string withSeparator = folder.path().string() + "/";

        FakeDialogPort port;
        QtPrompter prompter(port);
        // One folder for each of the three calls below. The buttons, in contrast, are set anew
        // before each call.
        port.answers = {chosen, chosen, chosen};
        // No to the first question keeps every file.
        port.buttons = {QMessageBox::No};
        // An empty path tells the caller that no folder may be used, just as after a cancel.
        QVERIFY(chooseOutputFolder(prompter, true).empty());
        QVERIFY(std::filesystem::exists(folder.path() / "~best1.bn"));
        QCOMPARE(port.boxes.at(0).text,
                 QStringLiteral("The directory has existing network files(~*.bn). Can the "
                                "process overwrite those existing files?"));
        // Yes, then No to the confirmation keeps them too.
        port.buttons = {QMessageBox::Yes, QMessageBox::No};
        QVERIFY(chooseOutputFolder(prompter, true).empty());
        QVERIFY(std::filesystem::exists(folder.path() / "~best1.bn"));
        // The boxes add up over the calls: index 0 is the first call's question, 1 is the same
        // question asked again, and 2 is the confirmation.
        QCOMPARE(port.boxes.at(2).text,
                 QString::fromStdString("The directory you selected is " + withSeparator +
                                        " (permit overwrite).\nThe process willl start after "
                                        "you confirm the selection."));
        // Yes to both deletes the "~*.bn" files, not folders and not other files.
        port.buttons = {QMessageBox::Yes, QMessageBox::Yes};
        // The deleting is already done when the path comes back, so the checks below can look at
        // the disk at once.
        QCOMPARE(chooseOutputFolder(prompter, true).string(), withSeparator);
        QVERIFY(!std::filesystem::exists(folder.path() / "~best1.bn"));
        QVERIFY(!std::filesystem::exists(folder.path() / "~sub.BN"));
        QVERIFY(std::filesystem::exists(folder.path() / "keep.bn"));
        QVERIFY(std::filesystem::exists(folder.path() / "~dir.bn"));
        QCOMPARE(port.folderDialogs.at(0).title, QStringLiteral("Folder for Output"));
        QCOMPARE(port.folderDialogs.at(0).filters,
                 QStringList({"Show Folders Only (.)", "All Files (*.*)"}));
    }
};

QUILLMAP_DIALOG_SUITE(QtPrompterTest);

}  // namespace quillmap::testing

#include "qt_prompter_test.moc"
