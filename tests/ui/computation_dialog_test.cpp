// The "Computation" dialog driven to its end without a screen: captions, Start and Cancel,
// invalid numbers, the output folder against the command-line tool's, Cancel in the middle,
// the live chart, and the dialog behind the canvas's learning seam.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScatterSeries>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "editing/editing_transactions.h"
#include "editing/network_document.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "ui/cvuko_doc.h"
#include "ui/dialog_services.h"
#include "ui/dialogs/computation_dialog.h"
#include "ui/dialogs/learning_chart.h"

using namespace quillmap;
using quillmap::testing::RecordingPrompter;
using quillmap::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr int kRunTimeoutMs = 120'000;
const fs::path kTinyData = fs::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt";

// Greedy learning ends by itself once Phase II has explored every structure within reach; with
// three genes that takes seconds, with six it runs on for minutes.
constexpr std::size_t kGreedyGenes = 3;
constexpr std::size_t kAllGenes = 6;

// A network of the first genes of the tiny example, saved, so that the command-line tool reads
// exactly what the dialog learns from.
fs::path saveTinyNetwork(const TempDir& dir, std::size_t genes = kGreedyGenes) {
    RecordingPrompter prompter;
    NetworkDocument document(prompter);
    int x = 40;
    const std::vector<std::string> names{"TP53", "MDM2", "CDKN1A", "MYC", "CCNB1", "CDK1"};
    for (std::size_t i = 0; i < genes; ++i) {
        NodeProperties values;
        values.name = names[i];
        createNodeAt(document, x, 80, values);
        x += 120;
    }
    const fs::path path = dir.path() / "tiny.bn";
    document.save(path);
    return path;
}

// The network opened and bound to the data as `quillmap learn` does it.
struct BoundNetwork {
    explicit BoundNetwork(const fs::path& network) : document(prompter) {
        QVERIFY(document.open(network));
        QVERIFY(compactIds(*document.network()));
        QCOMPARE(document.loadDataCasesFrom(kTinyData), NetworkDocument::LoadResult::Loaded);
    }
    const CanvasNet& net() { return *document.network(); }

    RecordingPrompter prompter;
    NetworkDocument document;
};

ComputationOptions quickOptions(const fs::path& out) {
    ComputationOptions options;
    options.settings.cancelInterval = std::chrono::milliseconds(20);
    options.settings.checkpointInterval = std::chrono::milliseconds(50);
    options.settings.greedyJobLimit = 2;
    options.liveViewInterval = std::chrono::milliseconds(20);
    options.continuePreviousWork = false;
    options.outputFolder = out;
    return options;
}

// Every file below folder with its content, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] =
                quillmap::testing::readFile(entry.path());
        }
    }
    return files;
}

std::vector<std::string> networkFiles(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".bn") == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Every network file below folder reads back as a network of the genes.
void expectWellFormedNetworks(const fs::path& folder, std::size_t genes = kGreedyGenes) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".bn") {
            std::unique_ptr<CanvasNet> net;
            try {
                net = readNetworkFile(entry.path());
            } catch (const std::exception& error) {
                QFAIL(qPrintable(QString::fromStdString(entry.path().string() + ": " + error.what())));
            }
            QVERIFY2(net != nullptr, entry.path().c_str());
            QCOMPARE(net->nodeCount(), genes);
        }
    }
}

}  // namespace

class ComputationDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void greedyRunGoesThroughBothPhasesAndClosesByItself() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        const fs::path out = dir.path() / "run";
        fs::create_directory(out);
        ComputationDialog dialog(bound.net(), RunMode::GreedyLearning, prompter,
                                 quickOptions(out));
        QStringList captions;
        connect(&dialog, &QWidget::windowTitleChanged, this,
                [&](const QString& title) { captions << title; });
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set the threshold for high-scoring networks ... "));
        QVERIFY(dialog.startButton()->isEnabled());
        QVERIFY(dialog.cancelButton()->isEnabled());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("status"))->isHidden());

        dialog.startWith(QStringLiteral("10"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Learning Phase I - greedy search"));
        QVERIFY(!dialog.startButton()->isEnabled());
        // Cancel waits for the first tick of its timer.
        QVERIFY(!dialog.cancelButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kRunTimeoutMs);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(captions.contains(QStringLiteral("Phase II - Local Changes")));
        QVERIFY(prompter.messages.empty());
        QVERIFY(dialog.run().record(0).changeCount > 0 && dialog.run().record(5).changeCount > 0);
        QVERIFY(!dialog.cancelButton()->isEnabled());
        for (const char* name : {"~prior=0", "~prior=5", "10", "8", "6", "4", "2"}) {
            QVERIFY2(fs::is_directory(out / name), name);
        }
        for (const char* name : {"~climb0.txt", "~climb5.txt", "~change0.txt", "~change5.txt",
                                 "~debug.txt", "~bothgood.txt"}) {
            QVERIFY2(fs::file_size(out / name) > 0, name);
        }
        expectWellFormedNetworks(out);
        QVERIFY(!networkFiles(filesBelow(out)).empty());
        // The chart saw both priors' best scores and the greedy jobs.
        for (PriorSetting prior : {0, 5}) {
            QVERIFY(dialog.chart()->bestPointCount(prior) > 0);
            QVERIFY(dialog.chart()->finishedJobCount(prior) > 0);
        }
    }

    // One worker thread and the same seed: a run of the dialog leaves the folder `quillmap learn`
    // or `quillmap randomize` leaves, every file byte for byte. With one worker the jobs run one
    // after another, each started only once the run has handled the result before it, and each
    // seeded by its prior setting and number; so the stop that ends a greedy run (Phase II found
    // nothing left to explore) meets no climb half-way: the jobs still waiting see it from their
    // first step.
    void runsWriteWhatTheCommandLineToolWrites_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("randomize") << static_cast<int>(RunMode::Randomization);
        QTest::newRow("learn") << static_cast<int>(RunMode::GreedyLearning);
    }
    void runsWriteWhatTheCommandLineToolWrites() {
        QFETCH(int, mode);
        const bool greedy = static_cast<RunMode>(mode) == RunMode::GreedyLearning;
        TempDir dir;
        const fs::path network = saveTinyNetwork(dir, greedy ? kGreedyGenes : kAllGenes);
        const fs::path byTool = dir.path() / "tool";
        QStringList arguments{greedy ? QStringLiteral("learn") : QStringLiteral("randomize"),
                              QStringLiteral("--network"), QString::fromStdString(network.string()),
                              QStringLiteral("--data"), QString::fromStdString(kTinyData.string()),
                              QStringLiteral("--out"), QString::fromStdString(byTool.string()),
                              QStringLiteral("--threads"), QStringLiteral("1"),
                              QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--yes")};
        arguments << (greedy ? QStringList{QStringLiteral("--threshold"), QStringLiteral("10"),
                                           QStringLiteral("--jobs-per-prior"), QStringLiteral("2")}
                             : QStringList{QStringLiteral("--count"), QStringLiteral("4")});
        QProcess tool;
        tool.start(QStringLiteral(QUILLMAP_CLI_PROGRAM), arguments);
        QVERIFY(tool.waitForFinished(kRunTimeoutMs));
        QCOMPARE(tool.exitCode(), 0);

        BoundNetwork bound(network);
        RecordingPrompter prompter;
        const fs::path byDialog = dir.path() / "dialog";
        fs::create_directory(byDialog);
        ComputationOptions options = quickOptions(byDialog);
        options.workerThreads = 1;
        options.settings.seed = 7;
        // No checkpoint before the end, as the tool's ten minutes never come.
        options.settings.checkpointInterval = std::chrono::hours(1);
        ComputationDialog dialog(bound.net(), static_cast<RunMode>(mode), prompter, options);
        dialog.show();
        dialog.startWith(greedy ? QStringLiteral("10") : QStringLiteral("4"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kRunTimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const std::map<std::string, std::string> expected = filesBelow(byTool);
        const std::map<std::string, std::string> actual = filesBelow(byDialog);
        QVERIFY(!networkFiles(expected).empty());
        QCOMPARE(networkFiles(actual), networkFiles(expected));
        for (const auto& [name, content] : expected) {
            QVERIFY2(actual.count(name) == 1, name.c_str());
            QVERIFY2(actual.at(name) == content, name.c_str());
        }
        QCOMPARE(actual.size(), expected.size());
        expectWellFormedNetworks(byDialog, greedy ? kGreedyGenes : kAllGenes);
    }

    void randomizationProducesTheTypedCountPerPrior() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir, kAllGenes));
        RecordingPrompter prompter;
        const fs::path out = dir.path() / "random";
        fs::create_directory(out);
        ComputationDialog dialog(bound.net(), RunMode::Randomization, prompter,
                                 quickOptions(out));
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Randomization"));
        // The "%" label goes in this mode; the threshold label stays.
        bool percentShown = false;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            percentShown = percentShown || (label->text() == QStringLiteral("%") && !label->isHidden());
        }
        QVERIFY(!percentShown);
        dialog.startWith(QStringLiteral("3"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Learning Phase I - greedy search"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kRunTimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        for (const char* prior : {"~prior=0", "~prior=5"}) {
            QCOMPARE(networkFiles(filesBelow(out / prior)).size(), std::size_t{3});
        }
        expectWellFormedNetworks(out, kAllGenes);
    }

    // The re-estimation and parent-limit boxes start at the run's defaults, and what they show
    // at Start is what the run's jobs use and what its settings file records; they are locked
    // from Start on.
    void searchChoicesReachTheRun() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        const fs::path out = dir.path() / "run";
        fs::create_directory(out);
        ComputationDialog dialog(bound.net(), RunMode::GreedyLearning, prompter,
                                 quickOptions(out));
        dialog.show();
        QComboBox* box = dialog.reestimationBox();
        QCOMPARE(box->currentData().toInt(), int(ReestimationPolicy::EachMove));
        box->setCurrentIndex(box->findData(int(ReestimationPolicy::Converged)));
        QCOMPARE(dialog.maxParentsBox()->text(), QStringLiteral("unlimited"));
        dialog.maxParentsBox()->setValue(2);
        QCOMPARE(dialog.maxFamilyCellsBox()->text(), QStringLiteral("twice the cases"));
        dialog.maxFamilyCellsBox()->setValue(3000);
        dialog.startWith(QStringLiteral("10"));
        QVERIFY(dialog.run().started());
        QCOMPARE(dialog.run().reestimation(), ReestimationPolicy::Converged);
        QCOMPARE(dialog.run().settings().limits.maxParents, std::optional<std::uint32_t>(2));
        QVERIFY(!box->isEnabled());
        QCOMPARE(dialog.run().settings().limits.maxFamilyCells, std::optional<std::uint64_t>(3000));
        QVERIFY(!dialog.maxParentsBox()->isEnabled());
        QVERIFY(!dialog.maxFamilyCellsBox()->isEnabled());
        const std::string settings = quillmap::testing::readFile(out / "~run.txt");
        QVERIFY2(settings.find("reestimate\tconverged\nmax-parents\t2\nmax-family-cells\t3000\n") !=
                     std::string::npos,
                 settings.c_str());
    }

    // The orient-first box starts off; checked at Start, the run's greedy jobs orient first and
    // its settings file says so; it is locked from Start on and absent from randomization.
    void orientFirstReachesTheRun() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        const fs::path out = dir.path() / "run";
        fs::create_directory(out);
        ComputationDialog random(bound.net(), RunMode::Randomization, prompter, quickOptions(out));
        QVERIFY(random.orientFirstBox()->isHidden());
        ComputationDialog dialog(bound.net(), RunMode::GreedyLearning, prompter,
                                 quickOptions(out));
        dialog.show();
        QVERIFY(!dialog.orientFirstBox()->isChecked());
        dialog.orientFirstBox()->setChecked(true);
        dialog.startWith(QStringLiteral("10"));
        QVERIFY(dialog.run().started());
        QVERIFY(dialog.run().settings().orientFirst);
        QVERIFY(!dialog.orientFirstBox()->isEnabled());
        const std::string settings = quillmap::testing::readFile(out / "~run.txt");
        QVERIFY2(settings.ends_with("\norient-first\tyes\n"),
                 settings.c_str());
    }

    void invalidNumbersSayWhyAndCancel_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        const int greedy = static_cast<int>(RunMode::GreedyLearning);
        const int random = static_cast<int>(RunMode::Randomization);
        QTest::newRow("percentage 0") << greedy << QStringLiteral("0") << false;
        QTest::newRow("percentage 50") << greedy << QStringLiteral("50") << false;
        QTest::newRow("percentage text") << greedy << QStringLiteral("ten") << false;
        QTest::newRow("percentage empty") << greedy << QString() << false;
        QTest::newRow("percentage 49") << greedy << QStringLiteral("49") << true;
        QTest::newRow("count 0") << random << QStringLiteral("0") << false;
        QTest::newRow("count negative") << random << QStringLiteral("-2") << false;
        QTest::newRow("count text") << random << QStringLiteral("many") << false;
    }
    void invalidNumbersSayWhyAndCancel() {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        ComputationDialog dialog(bound.net(), static_cast<RunMode>(mode), prompter,
                                 quickOptions(dir.path()));
        dialog.show();
        dialog.startWith(typed);
        if (valid) {
            QVERIFY(prompter.messages.empty());
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.run().started());
            return;  // the dialog stops its run when it goes
        }
        QCOMPARE(prompter.texts(), std::vector<std::string>{"Input is not valid"});
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.run().started());
        QVERIFY(!fs::exists(dir.path() / "~prior=0"));
    }

    void cancelBeforeStartClosesAtOnce() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        ComputationDialog dialog(bound.net(), RunMode::GreedyLearning, prompter,
                                 quickOptions(dir.path()));
        dialog.show();
        dialog.cancelButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.run().closeReason(), CloseReason::Cancel);
    }

    void noOutputFolderCancels() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;  // answers No, then chooses no folder
        ComputationOptions options = quickOptions(dir.path());
        options.outputFolder.reset();
        ComputationDialog dialog(bound.net(), RunMode::Randomization, prompter, options);
        dialog.show();
        dialog.startWith(QStringLiteral("2"));
        QCOMPARE(prompter.chooserTitles, std::vector<std::string>{"Folder for Output"});
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Cancel while jobs run: the dialog says it is finishing, waits for every job, closes with
    // OK, and leaves the folder with readable networks and a complete checkpoint.
    void cancelInTheMiddleLeavesWellFormedFiles() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        const fs::path out = dir.path() / "run";
        fs::create_directory(out);
        ComputationOptions options = quickOptions(out);
        options.settings.greedyJobLimit = 100000;  // never reaches Phase II by itself
        ComputationDialog dialog(bound.net(), RunMode::GreedyLearning, prompter, options);
        dialog.show();
        dialog.startWith(QStringLiteral("20"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.cancelButton()->isEnabled(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.run().jobsLaunched() >= 6, kRunTimeoutMs);
        dialog.cancelButton()->click();
        const bool closedAtOnce = !dialog.isVisible();
        if (!closedAtOnce) {
            QCOMPARE(dialog.statusLabel()->text(),
                     QStringLiteral("Please wait, the process is finishing up ..."));
            QVERIFY(!dialog.cancelButton()->isEnabled());
            // Escape and the window's close button do nothing more while it finishes.
            dialog.reject();
            QVERIFY(dialog.isVisible());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kRunTimeoutMs);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.run().jobsRunning(), 0u);
        expectWellFormedNetworks(out);
        QVERIFY(!networkFiles(filesBelow(out)).empty());
        const std::string bothGood = quillmap::testing::readFile(out / "~bothgood.txt");
        QVERIFY(bothGood.rfind("the following networks are high scoring", 0) == 0);
        QVERIFY(bothGood.find("rank cutoff:0.2\n") != std::string::npos);
    }

    // A dialog uses every core unless told; the live view counts the jobs under way, one per
    // thread as soon as Start launched them.
    void theLiveViewShowsTheJobsUnderWayOnEveryThread() {
        QCOMPARE(ComputationOptions{}.workerThreads,
                 std::max<std::size_t>(1, std::thread::hardware_concurrency()));
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir, kAllGenes));
        RecordingPrompter prompter;
        ComputationOptions options = quickOptions(dir.path());
        options.workerThreads = 3;
        ComputationDialog dialog(bound.net(), RunMode::GreedyLearning, prompter, options);
        dialog.show();
        dialog.startWith(QStringLiteral("10"));
        QCOMPARE(dialog.jobsLabel()->text(),
                 QStringLiteral("Jobs started: 3, under way: 3 (3 threads)"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.cancelButton()->isEnabled(), kRunTimeoutMs);
        dialog.cancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kRunTimeoutMs);
        QVERIFY(dialog.jobsLabel()->text().contains(QStringLiteral("under way: 0 (3 threads)")));
    }

    void theChartSavesAsPngAndSvg() {
        TempDir dir;
        BoundNetwork bound(saveTinyNetwork(dir));
        RecordingPrompter prompter;
        ComputationDialog dialog(bound.net(), RunMode::Randomization, prompter,
                                 quickOptions(dir.path()));
        dialog.chart()->addBest(0, 0.0, -60.0);
        dialog.chart()->addBest(0, 2.0, -55.5);
        dialog.chart()->addFinishedJob(5, 1.5, -58.0);
        dialog.chart()->extendTo(4.0);
        QCOMPARE(dialog.chart()->bestPointCount(0), 4);  // a step, then carried on to 4 s
        dialog.resize(700, 600);
        dialog.show();
        const fs::path png = dir.path() / "chart.png";
        const fs::path svg = dir.path() / "chart.svg";
        prompter.paths = {png, svg, dir.path() / "chart.jpg"};
        dialog.saveChart();
        dialog.saveChart();
        QImage image(QString::fromStdString(png.string()));
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 2 * dialog.chart()->width());
        QVERIFY(quillmap::testing::readFile(svg).find("<svg") != std::string::npos);
        QVERIFY(prompter.messages.empty());
        dialog.saveChart();
        QCOMPARE(prompter.texts(),
                 std::vector<std::string>{"a chart is saved as .png or .svg, not as chart.jpg"});
    }

    // Short jobs on many threads finish by the thousand: the chart shows them in batches and
    // at most kMostJobPoints per prior, spread over the whole run (on 15 threads a tiny run
    // once froze the window, every appended point redrawing every marker).
    void theChartKeepsUpWithManyShortJobs() {
        LearningChart chart;
        constexpr int kJobs = 20000;
        for (int i = 0; i < kJobs; ++i) {
            chart.addFinishedJob(0, i * 0.01, -60.0 + (i % 7));
        }
        QCOMPARE(chart.shownJobPointCount(0), 0);  // not yet: they go in together
        chart.extendTo(kJobs * 0.01);
        QCOMPARE(chart.finishedJobCount(0), kJobs);
        QVERIFY(chart.shownJobPointCount(0) <= LearningChart::kMostJobPoints);
        QVERIFY(chart.shownJobPointCount(0) > LearningChart::kMostJobPoints / 2);
        // Spread evenly: as many of the shown jobs in the run's first half as in its second.
        QScatterSeries* jobs = nullptr;
        for (QAbstractSeries* series : chart.chart()->series()) {
            if (series->name() == QStringLiteral("greedy jobs, prior 0")) {
                jobs = qobject_cast<QScatterSeries*>(series);
            }
        }
        QVERIFY(jobs != nullptr);
        const QList<QPointF> shown = jobs->points();
        const auto early = std::count_if(shown.begin(), shown.end(),
                                         [](const QPointF& p) { return p.x() < kJobs * 0.005; });
        QVERIFY(std::abs(2 * early - shown.size()) <= 2);
        QVERIFY(shown.back().x() > kJobs * 0.01 * 0.99);
        chart.addFinishedJob(0, kJobs * 0.01, -50.0);
        chart.extendTo(kJobs * 0.01 + 1.0);
        QCOMPARE(chart.finishedJobCount(0), kJobs + 1);
    }

    // The canvas's seam opens the dialog modally; a test reaches it as the active modal widget.
    void theLearningSeamRunsTheDialogModally() {
        TempDir dir;
        const fs::path network = saveTinyNetwork(dir);
        RecordingPrompter prompter;
        CVukoDoc document(prompter);
        QVERIFY(document.core().open(network));
        QCOMPARE(document.core().loadDataCasesFrom(kTinyData), NetworkDocument::LoadResult::Loaded);
        const fs::path out = dir.path() / "seam";
        fs::create_directory(out);
        QPointer<ComputationDialog> seen;
        QTimer::singleShot(0, this, [&] {
            seen = dynamic_cast<ComputationDialog*>(QApplication::activeModalWidget());
            QVERIFY(seen != nullptr);
            seen->startWith(QStringLiteral("2"));
        });
        const int result = runComputationDialog(nullptr, document, RunMode::Randomization,
                                                quickOptions(out));
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(networkFiles(filesBelow(out)).size(), std::size_t{4});
    }
};

QTEST_MAIN(ComputationDialogTest)
#include "computation_dialog_test.moc"
