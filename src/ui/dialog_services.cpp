#include "ui/dialog_services.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

#include "learning/learning_run.h"
#include "learning/result_channel.h"
#include "learning/run_driver.h"
#include "learning/worker_threads.h"
#include "model/network_edits.h"
#include "ui/cluster_tree_dialog.h"
#include "ui/cvuko_doc.h"
#include "ui/dialogs/cpd_editor_dialog.h"
#include "ui/dialogs/node_property_dialog.h"
#include "ui/identify_clusters_dialog.h"
#include "ui/structure_clustering_dialog.h"

namespace quillmap {

namespace {

// A learning run with a minimal modal progress window: the run is driven on this thread, which
// keeps the window responsive between its waits; Cancel requests the stop.
void basicLearningRun(QWidget* parent, CVukoDoc& document, RunMode mode) {
    CanvasNet* net = document.network();
    if (net == nullptr) {
        return;
    }
    if (!net->idsCompact() && !compactIds(*net)) {
        document.prompter().message(Severity::Error, "the node ids cannot be compacted");
        return;
    }
    bool ok = false;
    const QString label = mode == RunMode::GreedyLearning
                              ? QStringLiteral("Threshold percentage:")
                              : QStringLiteral("Random networks per prior setting:");
    const int number =
        QInputDialog::getInt(parent, QStringLiteral("Learning"), label, 10, 1, 1000000, 1, &ok);
    if (!ok) {
        return;
    }
    ResultChannel results;
    WorkerThreads threads(results, 2);
    LearningRun run(*net, mode, document.prompter(), threads);
    StartRequest request;
    request.typedNumber = std::to_string(number);
    if (run.start(request) != StartOutcome::Started) {
        return;
    }
    QDialog window(parent);
    window.setWindowTitle(QString::fromStdString(run.caption()));
    window.setModal(true);
    auto* layout = new QVBoxLayout(&window);
    auto* status = new QLabel(QString::fromStdString(run.statusText()));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(status);
    layout->addWidget(cancel);
    std::atomic<bool> stopRequest{false};
    QObject::connect(cancel, &QPushButton::clicked, &window, [&] { stopRequest = true; });
    window.show();
    DriveOptions options;
    options.stopRequest = &stopRequest;
    options.progressInterval = std::chrono::milliseconds(200);
    options.pollInterval = std::chrono::milliseconds(50);
    options.progress = [&](const LearningRun& current, DriveOptions::Duration) {
        status->setText(QString::fromStdString(current.statusText()));
        QApplication::processEvents();
    };
    driveRun(run, results, options);
}

}  // namespace

DialogServices applicationDialogs() {
    DialogServices services;
    services.editNodeProperties = NodePropertyDialog::edit;
    services.editCpd = [](QWidget* parent, const BayesNet& network, BnNode& node, bool editMode) {
        if (editMode) {
            return CpdEditorDialog::editExpertCpd(parent, network, node);
        }
        CpdEditorDialog::viewDataCpd(parent, network, node);
        return false;
    };
    services.runLearning = basicLearningRun;
    services.identifyClusters = IdentifyClustersDialog::run;
    services.reviewClusters = ClusterTreeDialog::review;
    services.clusterStructures = StructureClusteringDialog::run;
    return services;
}

}  // namespace quillmap
