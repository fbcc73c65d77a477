// The shell's own boxes (About, the kind of a new document), long work off the user-interface
// thread (loading data cases and EM behind the progress port), and numbers in files read under
// a comma locale.
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "editing/editing_transactions.h"
#include "inference/em.h"
#include "model/network_file.h"
#include "support/recording_prompter.h"
#include "private_settings.h"
#include "support/temp_dir.h"
#include "ui/cmain_frame.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cvuko_doc.h"
#include "ui/cvuko_view.h"
#include "ui/number_locale.h"

using namespace quillmap;
using quillmap::testing::RecordingPrompter;
using quillmap::testing::TempDir;

namespace {

constexpr const char* kTinyData = QUILLMAP_EXAMPLES_DIR "/tiny.txt";

// Runs check on the next modal dialog once it is up; check ends the dialog.
void onNextModal(std::function<void(QWidget&)> check) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            check(*modal);
        }
    });
    poll->start(5);
}

// Three genes of the tiny example; MYC has a missing value, so EM has work to do. The limits
// have decimal points.
void drawNetwork(NetworkDocument& document) {
    NodeProperties values;
    values.limitsText = "-0.5,0.5";
    for (const auto& [name, x] : {std::pair{"TP53", 100}, {"MDM2", 300}, {"MYC", 500}}) {
        values.name = name;
        createNodeAt(document, x, 100, values);
    }
    CanvasNet& net = *document.network();
    createEdgeBetween(document, static_cast<CanvasNode&>(*net.findByName("TP53")),
                      static_cast<CanvasNode&>(*net.findByName("MDM2")));
    createEdgeBetween(document, static_cast<CanvasNode&>(*net.findByName("MYC")),
                      static_cast<CanvasNode&>(*net.findByName("MDM2")));
    document.clearSelection();
}

std::string networkText(const CanvasNet& net) {
    CanvasNet copy;
    copy.canvasCopy(net);
    std::ostringstream out;
    writeNetwork(out, copy);
    return out.str();
}

// The progress port of the tests: a real ProgressRunner on a worker thread whose dialog never
// shows; the work's progress reports are counted, and the report after cancelAfter of them
// asks the work to stop.
struct ProgressScript {
    std::atomic<int> reports{0};
    int cancelAfter = -1;  // -1: never
    QStringList labels;
    bool busyDuringWork = false;
    int updatesDuringWork = 0;
    std::function<void()> whileWorking;  // run on this thread while the work is held

    CVukoDoc::ProgressPort port(CVukoDoc& document) {
        return [this, &document](const QString& label, ProgressRunner::Work work) {
            labels << label;
            busyDuringWork = document.busy();
            const QMetaObject::Connection watch =
                QObject::connect(&document, &CVukoDoc::updated, [this] { ++updatesDuringWork; });
            ProgressRunner runner(nullptr, label, std::chrono::hours(1));
            // The work waits at its first report until the hook has run.
            std::atomic<bool> hookDone{!whileWorking};
            if (whileWorking) {
                QTimer::singleShot(0, [&] {
                    whileWorking();
                    hookDone = true;
                });
            }
            ProgressRunner::Outcome outcome =
                runner.run([&](const ProgressSink& progress, const Cancellation& cancel) {
                    const ProgressSink counted = [&](const ProgressStep& step) {
                        while (!hookDone.load()) {
                            std::this_thread::yield();
                        }
                        const int heard = reports++;
                        if (cancelAfter < 0 || heard < cancelAfter) {
                            progress(step);
                            return;
                        }
                        // As the dialog's Cancel would, on the window's thread.
                        QMetaObject::invokeMethod(
                            qApp, [&runner] { runner.cancel(); }, Qt::BlockingQueuedConnection);
                    };
                    return work(counted, cancel);
                });
            QObject::disconnect(watch);
            return outcome;
        };
    }
};

struct Shell {
    RecordingPrompter prompter;
    ApplicationState state;
    CMainFrame frame{prompter, state, DialogServices{}};
    ProgressScript script;

    Shell() {
        frame.show();
        frame.newNetworkDocument();
        document().setProgressPort(script.port(document()));
        drawNetwork(document().core());
    }
    CVukoDoc& document() { return *frame.networkDocument(); }
    CanvasNet& net() { return *document().network(); }
    void trigger(FrameCommand id) {
        frame.updateCommandStates();
        QAction* action = frame.command(id);
        QVERIFY(action->isEnabled());
        action->trigger();
    }
    void loadThroughTheWindow() {
        prompter.paths.push_back(kTinyData);
        trigger(FrameCommand::LoadTabDelimitedData);
    }
};

// The same steps done on the calling thread, for comparison.
struct Synchronous {
    RecordingPrompter prompter;
    NetworkDocument document{prompter};
    Synchronous() {
        drawNetwork(document);
        document.loadDataCasesFrom(kTinyData);
    }
};

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { settings_ = std::make_unique<quillmap::testing::PrivateSettings>(); }

    void aboutBoxShowsVersionAndDate() {
        RecordingPrompter prompter;
        ApplicationState state;
        CMainFrame frame(prompter, state, DialogServices{});
        frame.show();
        QStringList texts;
        onNextModal([&](QWidget& box) {
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                texts << label->text();
            }
            static_cast<QDialog&>(box).accept();
        });
        frame.command(FrameCommand::About)->trigger();
        QCOMPARE(texts, (QStringList{"Quillmap Version 1.0", "09/01/04"}));
    }

    void newOffersBothDocumentKinds() {
        RecordingPrompter prompter;
        ApplicationState state;
        CMainFrame frame(prompter, state, DialogServices{});
        frame.show();
        QStringList kinds;
        const auto choose = [&](int index) {
            onNextModal([&kinds, index](QWidget& box) {
                auto& dialog = static_cast<QInputDialog&>(box);
                kinds = dialog.comboBoxItems();
                if (index < 0) {
                    dialog.reject();
                } else {
                    dialog.setTextValue(dialog.comboBoxItems().at(index));
                    dialog.accept();
                }
            });
            frame.command(FrameCommand::New)->trigger();
        };
        choose(-1);
        QCOMPARE(kinds, (QStringList{"Bayesian network", "Bayesian average netowrk"}));
        QVERIFY(frame.networkDocument() == nullptr);
        QVERIFY(frame.averagedDocument() == nullptr);
        choose(1);
        QVERIFY(frame.averagedDocument() != nullptr);
        QVERIFY(frame.networkDocument() == nullptr);
        choose(0);
        QVERIFY(frame.networkDocument() != nullptr);
        QVERIFY(frame.canvasView() != nullptr);
    }

    void loadAndEmThroughTheWindowEqualTheSynchronousRun() {
        Shell shell;
        shell.loadThroughTheWindow();
        Synchronous reference;
        QCOMPARE(shell.net().dataState, DataState::Loaded);
        QCOMPARE(networkText(shell.net()), networkText(*reference.document.network()));
        QCOMPARE(shell.net().currentScore, reference.document.network()->currentScore);
        // The work ran behind the port with the document busy and the views' updates held back
        // until it had ended; then the panel shows the score.
        QCOMPARE(shell.script.labels, QStringList{"Loading data cases..."});
        QVERIFY(shell.script.busyDuringWork);
        QCOMPARE(shell.script.updatesDuringWork, 0);
        QVERIFY(!shell.document().busy());
        QVERIFY(shell.script.reports.load() > 0);
        QCOMPARE(shell.frame.canvasView()->scoreLabel()->text(),
                 QString::asprintf("%g", reference.document.network()->currentScore));

        // EM under another prior, from the toolbar and from the data menu.
        shell.net().setPrior(5);
        reference.document.network()->setPrior(5);
        // The reference estimates in place, as the commands did before they moved to a worker.
        shell.trigger(FrameCommand::Evaluate);
        QVERIFY(reestimate(*reference.document.network()));
        QCOMPARE(networkText(shell.net()), networkText(*reference.document.network()));
        shell.net().setPrior(0);
        reference.document.network()->setPrior(0);
        shell.net().invalidateScore();
        reference.document.network()->invalidateScore();
        shell.trigger(FrameCommand::EvaluateAllNodes);
        QVERIFY(reestimate(*reference.document.network()));
        QCOMPARE(networkText(shell.net()), networkText(*reference.document.network()));
        QCOMPARE(shell.script.labels.size(), 3);
        QVERIFY(shell.prompter.messages.empty());
    }

    void noFileChosenLoadsNothingAndSetsThePrior() {
        for (const char* chosen : {"", QUILLMAP_EXAMPLES_DIR "/expression_sample.cdt"}) {
            Shell shell;
            QCOMPARE(shell.net().priorSetting, kPriorUnset);
            shell.prompter.paths.push_back(chosen);
            shell.trigger(FrameCommand::LoadTabDelimitedData);
            QCOMPARE(shell.net().dataState, DataState::NoData);
            QCOMPARE(shell.net().priorSetting, PriorSetting{0});
            QVERIFY(shell.script.labels.isEmpty());
            QVERIFY(shell.prompter.messages.empty());
        }
    }

    void theDocumentStaysOpenWhileWorkRuns() {
        Shell shell;
        bool closed = true;
        bool busy = false;
        shell.script.whileWorking = [&] {
            busy = shell.document().busy();
            closed = shell.frame.closeNetworkDocument() ||
                     shell.frame.findChild<QMdiArea*>()->activeSubWindow()->close();
        };
        shell.loadThroughTheWindow();
        QVERIFY(busy);
        QVERIFY(!closed);
        QCOMPARE(shell.net().dataState, DataState::Loaded);
        QVERIFY(shell.frame.canvasView() != nullptr);
        // Meanwhile the document's commands were disabled; now they are back.
        QVERIFY(shell.frame.command(FrameCommand::PurgeDataCases)->isEnabled());
    }

    void cancelledLoadLeavesTheNetworkAsItWas_data() {
        QTest::addColumn<int>("cancelAfter");
        // How many reports a whole load makes: reading, binding, then EM's.
        Shell counting;
        counting.loadThroughTheWindow();
        const int reports = counting.script.reports.load();
        QVERIFY(reports >= 3);
        for (int cancelAfter = 0; cancelAfter < reports; ++cancelAfter) {
            QTest::addRow("after %d reports", cancelAfter) << cancelAfter;
        }
    }

    void cancelledLoadLeavesTheNetworkAsItWas() {
        QFETCH(int, cancelAfter);
        Shell shell;
        const std::string before = networkText(shell.net());
        const PriorSetting priorBefore = shell.net().priorSetting;
        shell.script.cancelAfter = cancelAfter;
        shell.loadThroughTheWindow();
        QCOMPARE(shell.net().dataState, DataState::NoData);
        QCOMPARE(shell.net().priorSetting, priorBefore);
        QCOMPARE(networkText(shell.net()), before);
        QVERIFY(shell.prompter.messages.empty());
        QVERIFY(shell.frame.canvasView()->scoreLabel()->text().isEmpty());
        // The command is offered again and then loads as if nothing had happened.
        shell.script.cancelAfter = -1;
        shell.loadThroughTheWindow();
        Synchronous reference;
        QCOMPARE(networkText(shell.net()), networkText(*reference.document.network()));
    }

    void cancelledEmLeavesTheNetworkAsItWas() {
        for (const FrameCommand command :
             {FrameCommand::Evaluate, FrameCommand::EvaluateAllNodes}) {
            Shell shell;
            shell.loadThroughTheWindow();
            shell.net().setPrior(5);
            const std::string before = networkText(shell.net());
            const double scoreBefore = shell.net().currentScore;
            shell.script.cancelAfter = shell.script.reports.load();
            shell.trigger(command);
            QCOMPARE(networkText(shell.net()), before);
            QCOMPARE(shell.net().currentScore, scoreBefore);
            QVERIFY(shell.prompter.messages.empty());
            // Run to its end afterwards, it gives what an uncancelled run gives.
            shell.script.cancelAfter = -1;
            shell.trigger(command);
            Synchronous reference;
            reference.document.network()->setPrior(5);
            QVERIFY(reestimate(*reference.document.network()));
            QCOMPARE(networkText(shell.net()), networkText(*reference.document.network()));
        }
    }

    // The application object sets the C library's locale from the environment; the program
    // puts the numeric part back right after (main), which is what this does by hand.
    void numbersInFilesReadUnderACommaLocale() {
        TempDir dir;
        Synchronous reference;
        const auto saved = dir.path() / "tiny.bn";
        QVERIFY(reference.document.save(saved));
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
            QSKIP("no comma locale (de_DE.UTF-8) installed");
        }
        // Under the comma locale strtod stops at the point.
        QCOMPARE(std::strtod("0.5", nullptr), 0.0);
        useCNumberLocale();
        RecordingPrompter prompter;
        NetworkDocument document(prompter);
        const bool opened = document.open(saved);
        const auto loaded = document.loadDataCasesFrom(kTinyData);
        std::setlocale(LC_NUMERIC, previous.c_str());
        QVERIFY(opened);
        QCOMPARE(loaded, NetworkDocument::LoadResult::Loaded);
        QCOMPARE(networkText(*document.network()), networkText(*reference.document.network()));
    }

  private:
    std::unique_ptr<quillmap::testing::PrivateSettings> settings_;
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
