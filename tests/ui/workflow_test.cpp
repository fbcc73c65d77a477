// The whole workflow through the windows: a network gets data, a learning run fills a folder,
// a new averaged network imports it, and the edges above 0.6 are exported. They must be what
// `quillmap average` and `quillmap edges` give on the same folder.
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "editing/editing_transactions.h"
#include "support/recording_prompter.h"
#include "private_settings.h"
#include "support/temp_dir.h"
#include "learning/progress_files.h"
#include "ui/averaged_graph_painter.h"
#include "ui/averaged_network_commands.h"
#include "ui/cmain_frame.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cmatrix_reprent_view.h"
#include "ui/cvuko_doc.h"
#include "ui/cvuko_view.h"
#include "ui/dialog_services.h"
#include "ui/dialogs/computation_dialog.h"
#include "ui/learning_summary.h"

using namespace quillmap;
using quillmap::testing::RecordingPrompter;
using quillmap::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr int kToolTimeoutMs = 120'000;

// The output of the command-line tool, or an empty string with a failed check.
std::string runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(QUILLMAP_CLI_PROGRAM), arguments);
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitCode() != 0) {
        qWarning() << tool.readAllStandardError();
        return {};
    }
    return tool.readAllStandardOutput().toStdString();
}

// A greedy run of two jobs into out; once the Computation dialog is up, 10 % is typed and Start
// pressed.
ComputationOptions shortRunInto(const fs::path& out) {
    ComputationOptions options;
    options.settings.cancelInterval = std::chrono::milliseconds(20);
    options.settings.checkpointInterval = std::chrono::milliseconds(50);
    options.settings.greedyJobLimit = 2;
    options.liveViewInterval = std::chrono::milliseconds(20);
    options.continuePreviousWork = false;
    options.outputFolder = out;
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<ComputationDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        dialog->startWith(QStringLiteral("10"));
    });
    return options;
}

}  // namespace

class WorkflowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { settings_ = std::make_unique<quillmap::testing::PrivateSettings>(); }

    void learnAverageAndReadEdgesAsTheCommandLineToolDoes() {
        TempDir dir;
        RecordingPrompter prompter;
        ApplicationState state;
        CMainFrame frame(prompter, state, DialogServices{});
        frame.show();

        // Three genes of the tiny example drawn on a new canvas, then the data loaded.
        QVERIFY(frame.newNetworkDocument());
        CVukoDoc& document = *frame.networkDocument();
        int x = 40;
        for (const char* name : {"TP53", "MDM2", "CDKN1A"}) {
            NodeProperties values;
            values.name = name;
            createNodeAt(document.core(), x, 80, values);
            x += 120;
        }
        QCOMPARE(document.core().loadDataCasesFrom(fs::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);

        // A short greedy learning run in the Computation dialog.
        const fs::path out = dir.path() / "run";
        fs::create_directory(out);
        const ComputationOptions options = shortRunInto(out);
        QCOMPARE(runComputationDialog(&frame, document, RunMode::GreedyLearning, options),
                 int(QDialog::Accepted));
        const fs::path priorFolder = out / "~prior=5";
        QVERIFY(fs::is_directory(priorFolder));

        // A new averaged network imports the folder; the view starts at threshold 0.6.
        QVERIFY(frame.newAveragedDocument());
        frame.updateCommandStates();
        AveragedNetworkCommands& commands = frame.averagedCommands();
        prompter.paths.push_back(priorFolder);
        commands.importNetworksFromFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!frame.averagedDocument()->busy(), kToolTimeoutMs);
        QVERIFY(!frame.averagedDocument()->core().store().empty());
        QCOMPARE(frame.averagedView()->slider().value(), 40);
        const fs::path edges = dir.path() / "edges.tsv";
        prompter.paths.push_back(edges);
        commands.exportEdges();
        const std::string shown = quillmap::testing::readFile(edges);

        const fs::path matrix = dir.path() / "tool.matrix";
        QVERIFY(!runTool({QStringLiteral("average"), QStringLiteral("-o"),
                          QString::fromStdString(matrix.string()),
                          QString::fromStdString(priorFolder.string())})
                     .empty());
        const std::string listed = runTool({QStringLiteral("edges"),
                                            QString::fromStdString(matrix.string()),
                                            QStringLiteral("--threshold"), QStringLiteral("0.6")});
        // The run finds an edge this strong on the tiny example, so the comparison has content.
        QVERIFY(!listed.empty());
        QCOMPARE(shown, listed);
        frame.averagedDocument()->setModified(false);
        document.core().setModified(false);
    }

    // The path a biologist takes without a terminal: a data file becomes a network, a short run
    // learns from it, its summary opens the averaged network, and its picture is exported.
    void fromADataFileToAPictureOfTheAveragedNetwork() {
        TempDir dir;
        RecordingPrompter prompter;
        ApplicationState state;
        const fs::path out = dir.path() / "run";
        fs::create_directory(out);
        LearningSummary summary;
        DialogServices services;
        services.chooseRowNodeValues = [](QWidget*) { return std::optional(NodeProperties{}); };
        services.runLearning = [&](QWidget* parent, CVukoDoc& document,
                                   RunMode mode) -> std::optional<fs::path> {
            runComputationDialog(parent, document, mode, shortRunInto(out), &summary);
            // The summary's "Open Averaged Network".
            return quillmap::progress_files::priorFolder(summary.folder, kAveragedPrior);
        };
        CMainFrame frame(prompter, state, services);
        frame.resize(1000, 700);
        frame.show();

        // Three genes of the tiny example keep the run short.
        const fs::path data = dir.write("three_genes.txt",
                                        "node\te1\te2\te3\te4\te5\te6\n"
                                        "TP53\t-1.6\t-1.2\t-0.3\t0.2\t2.1\t1.4\n"
                                        "MDM2\t-1.3\t-1\t-0.5\t0.4\t1.8\t1.1\n"
                                        "CDKN1A\t-2.0\t-1.1\t-0.8\t0.6\t2.4\t\n");
        prompter.paths.push_back(data);
        QVERIFY(frame.newNetworkFromDataFile());
        CVukoDoc& document = *frame.networkDocument();
        QCOMPARE(document.network()->nodeCount(), std::size_t{3});
        QVERIFY(document.hasData());
        QVERIFY(document.network()->findByName("TP53") != nullptr);

        frame.canvasView()->startLearning(RunMode::GreedyLearning);
        QVERIFY(fs::equivalent(summary.folder, out));
        QCOMPARE(summary.priors.size(), std::size_t{2});
        QVERIFY(summary.priors.back().kept > 0);
        QVERIFY(summaryText(summary).contains(QString::fromStdString(out.string())));
        QVERIFY(frame.averagedDocument() != nullptr);
        QVERIFY(!frame.averagedDocument()->busy());
        QVERIFY(!frame.averagedDocument()->core().store().empty());

        const fs::path picture = dir.path() / "averaged.png";
        prompter.paths.push_back(picture);
        frame.updateCommandStates();
        frame.exportPicture();
        const QImage image(QString::fromStdString(picture.string()));
        QVERIFY(!image.isNull());
        // At print resolution, with the legend under the drawing.
        const QRect drawing = averagedPictureArea(frame.averagedDocument()->core().averaged());
        QCOMPARE(image.height(), (drawing.height() + kLegendHeight) * 3);
        frame.averagedDocument()->setModified(false);
        document.setModified(false);
    }

  private:
    std::unique_ptr<quillmap::testing::PrivateSettings> settings_;
};

QTEST_MAIN(WorkflowTest)
#include "workflow_test.moc"
