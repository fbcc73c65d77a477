// The whole workflow through the windows: a network gets data, a learning run fills a folder,
// a new averaged network imports it, and the edges above 0.6 are exported. They must be what
// `quillmap average` and `quillmap edges` give on the same folder.
#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "editing/editing_transactions.h"
#include "support/recording_prompter.h"
#include "private_settings.h"
#include "support/temp_dir.h"
#include "ui/averaged_network_commands.h"
#include "ui/cmain_frame.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cmatrix_reprent_view.h"
#include "ui/cvuko_doc.h"
#include "ui/dialog_services.h"
#include "ui/dialogs/computation_dialog.h"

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
        ComputationOptions options;
        options.settings.cancelInterval = std::chrono::milliseconds(20);
        options.settings.checkpointInterval = std::chrono::milliseconds(50);
        options.settings.greedyJobLimit = 2;
        options.liveViewInterval = std::chrono::milliseconds(20);
        options.continuePreviousWork = false;
        options.outputFolder = out;
        QTimer::singleShot(0, this, [] {
            auto* dialog = dynamic_cast<ComputationDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->startWith(QStringLiteral("10"));
        });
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

  private:
    std::unique_ptr<quillmap::testing::PrivateSettings> settings_;
};

QTEST_MAIN(WorkflowTest)
#include "workflow_test.moc"
