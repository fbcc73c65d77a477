/*
 * Runs small fake tasks through ProgressRunner and checks the outcome, the progress dialog and the
 * ways to stop a task. run() returns the outcome once the work has ended, yet keeps handling
 * events meanwhile; start() returns while the work goes on and later passes the outcome to a
 * callback on the user-interface thread, so its tests wait with the QTRY_ macros. The work runs on
 * a worker thread, and flags that both threads use during the work are atomic. A delay of 0 ms
 * lets the dialog appear, while one of an hour keeps it away.
 */
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "common/user_error.h"
#include "dialog_tests.h"
#include "ui/dialogs/progress_runner.h"

namespace quillmap::testing {

namespace {

using namespace std::chrono_literals;

// Long enough that a quick work never shows the dialog.
constexpr std::chrono::milliseconds kNeverShown = std::chrono::hours(1);

// A fake long task: waits until its cancellation is requested or release is set, reporting
// progress meanwhile; gives up after a minute so that a broken runner cannot hang the suite.
bool waitForStopOrRelease(const ProgressSink& progress, const Cancellation& stop,
                          const std::atomic<bool>& release) {
    // 60000 ticks with a sleep of at least 1 ms each give the minute named above, or somewhat
    // more.
    for (int tick = 0; tick < 60000; ++tick) {
        // The count runs from 0 to 99 and starts again, so these reports never reach their total
        // of 100.
        progress({"waiting", static_cast<std::uint64_t>(tick % 100), 100});
        // The stop is looked at before the release, so a task that finds both set counts as
        // stopped.
        if (stop.requested()) {
            return false;
        }
        if (release.load()) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    // Giving up returns false without a stop request, which the runner reports as Failed and not
    // as Cancelled, so a test waiting for either other outcome fails.
    return false;
}

}  // namespace

// The tests pin how a work's end becomes a status: true gives Finished, an exception gives Failed
// with its text, and false gives Failed, or Cancelled if a stop had been requested.
class ProgressRunnerTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void aQuickWorkFinishesWithoutADialog() {
        ProgressRunner runner(nullptr, QStringLiteral("Loading"), kNeverShown);
        int result = 0;
        bool onWorker = false;
        const ProgressRunner::Outcome outcome =
            runner.run([&](const ProgressSink& progress, const Cancellation&) {
                // Compares with the thread of the application object, which is the one the tests
                // run on.
                onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
                progress({"loading", 1, 2});
                // A plain int is enough: the worker writes it before its work ends, and the test
                // reads it only after run() has returned.
                result = 42;
                return true;
            });
        QCOMPARE(outcome.status, ProgressRunner::Status::Finished);
        QCOMPARE(result, 42);
        QVERIFY(onWorker);
        QVERIFY(runner.dialog() == nullptr);
        QVERIFY(!runner.running());
    }

    void aFailureCarriesItsMessage_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("user error") << 0 << "Failed on opening database.\n";
        QTest::newRow("other exception") << 1 << "bad";
        // Returning false with no stop request is a failure too, but there is no text to carry, so
        // the message stays empty.
        QTest::newRow("refused without a message") << 2 << "";
    }
    void aFailureCarriesItsMessage() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        ProgressRunner runner(nullptr, QStringLiteral("Loading"), kNeverShown);
        const ProgressRunner::Outcome outcome =
            runner.run([kind](const ProgressSink&, const Cancellation&) -> bool {
                if (kind == 0) {
                    // The exception leaves the work on the worker thread. The runner has to catch
                    // it there and hand its text over unchanged, including the line break at the
                    // end.
                    throw UserError("Failed on opening database.\n");
                }
                if (kind == 1) {
                    throw std::runtime_error("bad");
                }
                return false;
            });
        QCOMPARE(outcome.status, ProgressRunner::Status::Failed);
        QCOMPARE(QString::fromStdString(outcome.message), message);
    }

    // The dialog appears, shows the progress, and its Cancel stops the work.
    void cancelStopsTheWork() {
        ProgressRunner runner(nullptr, QStringLiteral("Running EM"), 0ms);
        std::atomic<bool> release{false};
        // run() does not return before the work ends, so the click has to come from a timer that
        // fires in the meantime. It looks every 5 ms because the moment the dialog appears is not
        // known.
        QTimer pressCancel;
        pressCancel.setInterval(5);
        QObject::connect(&pressCancel, &QTimer::timeout, [&] {
            QProgressDialog* dialog = runner.dialog();
            // A maximum of 0 is Qt's busy bar, so this waits until the bar has a real range before
            // it clicks.
            if (dialog != nullptr && dialog->isVisible() && dialog->maximum() > 0) {
                QCOMPARE(dialog->labelText(), QStringLiteral("Running EM"));
                QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
                dialog->findChild<QPushButton*>()->click();
                pressCancel.stop();
            }
        });
        pressCancel.start();
        const ProgressRunner::Outcome outcome =
            runner.run([&](const ProgressSink& progress, const Cancellation& stop) {
                return waitForStopOrRelease(progress, stop, release);
            });
        // The release flag is never set in this test, so the Cancel button is what ends the work.
        QCOMPARE(outcome.status, ProgressRunner::Status::Cancelled);
        QVERIFY(runner.dialog() == nullptr);
    }

    void progressReachesTheDialogAndTheOutcomeComesBackOnTheUserInterfaceThread() {
        ProgressRunner runner(nullptr, QStringLiteral("Loading"), 0ms);
        std::atomic<bool> reported{false};
        std::atomic<bool> release{false};
        bool ended = false;
        bool onUserInterfaceThread = false;
        QVERIFY(runner.start(
            [&](const ProgressSink& progress, const Cancellation& stop) {
                // The expected value below follows from this report: 3 of 4 on a scale of 1000 is
                // 3 * 1000 / 4 = 750.
                progress({"loading", 3, 4});
                reported = true;
                while (!release.load() && !stop.requested()) {
                    std::this_thread::sleep_for(1ms);
                }
                return true;
            },
            [&](const ProgressRunner::Outcome& outcome) {
                ended = outcome.status == ProgressRunner::Status::Finished;
                onUserInterfaceThread =
                    QThread::currentThread() == QCoreApplication::instance()->thread();
            }));
        // The first work still waits for its release, so the runner is busy and must refuse a
        // second one.
        QVERIFY(!runner.start([](const ProgressSink&, const Cancellation&) { return true; }, {}));
        // The QTRY_ macros keep handling events while they wait. The dialog and its progress are
        // updated on this thread, so a plain sleep would never see them change.
        QTRY_VERIFY(runner.dialog() != nullptr && runner.dialog()->isVisible());
        QTRY_COMPARE(runner.dialog()->value(), 750);
        // Released only after the value has been seen, because the dialog does not outlast the
        // work.
        release = true;
        QTRY_VERIFY(ended);
        QVERIFY(onUserInterfaceThread);
        QVERIFY(!runner.running());
    }

    // Closing the dialog only asks the work to stop; the dialog stays until the work ends.
    void closingTheDialogRequestsAStop() {
        ProgressRunner runner(nullptr, QStringLiteral("Loading"), 0ms);
        std::atomic<bool> release{false};
        bool cancelled = false;
        runner.start(
            [&](const ProgressSink& progress, const Cancellation& stop) {
                return waitForStopOrRelease(progress, stop, release);
            },
            [&](const ProgressRunner::Outcome& outcome) {
                cancelled = outcome.status == ProgressRunner::Status::Cancelled;
            });
        QTRY_VERIFY(runner.dialog() != nullptr && runner.dialog()->isVisible());
        // Closing the window counts as pressing Cancel in a QProgressDialog. The work notices the
        // request at its next tick and returns false, which gives the Cancelled status.
        runner.dialog()->close();
        QTRY_VERIFY(cancelled);
    }

    // Reading a file, then EM: the label says EM has taken over, and the bar runs as busy
    // instead of standing at 100 % after an iteration's last case.
    void estimatingReportsTurnTheLabel() {
        ProgressRunner runner(nullptr, QStringLiteral("Loading data cases..."), 0ms);
        std::atomic<bool> release{false};
        QVERIFY(runner.start(
            [&](const ProgressSink& progress, const Cancellation& stop) {
                // Both reports are complete, 10 of 10 and 4 of 4, so a bar that simply followed
                // the counts would stand full while the work goes on.
                progress({"reading data", 10, 10});
                progress({kEstimatingPhase, 4, 4});
                return waitForStopOrRelease(progress, stop, release);
            },
            {}));
        QTRY_VERIFY(runner.dialog() != nullptr && runner.dialog()->isVisible());
        QTRY_COMPARE(runner.dialog()->labelText(), kEstimatingLabel);
        // A maximum of 0 together with a minimum of 0 is how Qt shows a busy bar.
        QTRY_COMPARE(runner.dialog()->maximum(), 0);
        release = true;
        // This start was given no end callback, so the end is seen through running().
        QTRY_VERIFY(!runner.running());
    }

    // The inner block ends the runner's life while its work still loops. The work leaves that loop
    // on a stop request alone, so the destructor has to make one.
    void destroyingTheRunnerStopsAndWaitsForTheWork() {
        std::atomic<bool> sawStop{false};
        bool delivered = false;
        {
            ProgressRunner runner(nullptr, QStringLiteral("Loading"), kNeverShown);
            runner.start(
                [&](const ProgressSink&, const Cancellation& stop) {
                    while (!stop.requested()) {
                        std::this_thread::sleep_for(1ms);
                    }
                    sawStop = true;
                    return false;
                },
                [&](const ProgressRunner::Outcome&) { delivered = true; });
        }
        // Checked without waiting: the flag is already set when the block is left only if the
        // destructor waited for the worker.
        QVERIFY(sawStop.load());
        // Gives an outcome that might still be queued the chance to arrive, so that the next check
        // means something. The callback must not run once its runner is gone.
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
    }
};

QUILLMAP_DIALOG_SUITE(ProgressRunnerTest);

}  // namespace quillmap::testing

#include "progress_runner_test.moc"
