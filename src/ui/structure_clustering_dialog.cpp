/*
 * Shows a modal dialog that clusters the stored networks by their edges and writes the clusters
 * out. One press of its button runs a chain in which each step needs the one before: check the
 * cutoff, cluster the table under a progress runner, cut the tree into a cluster file, load that
 * file. A step that fails or is cancelled ends the chain with the dialog still open, so the inputs
 * can be changed and tried again.
 */
#include "ui/structure_clustering_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "clusters/identify_clusters.h"
#include "clusters/read_clusters.h"
#include "clusters/structure_clusters.h"
#include "clusters/structure_table.h"
#include "common/user_error.h"
#include "ui/clustering_method_box.h"
#include "ui/dialogs/progress_runner.h"

namespace quillmap {

namespace {

constexpr const char* kExplanation =
    "The stored networks can be clustered by their edges here, without Cluster 3.0: the rows "
    "of the table are clustered into .cdt and .gtr files beside it, the tree is cut at the "
    "correlation cutoff, and the networks of each cluster are written into the folders "
    "cluster0, cluster1 ... with summary.txt, as \"Load clusters\" does.";

}  // namespace

// The document is held by reference and must outlive the dialog, while the table path is the
// dialog's own copy.
StructureClusteringDialog::StructureClusteringDialog(AveragedDocument& document,
                                                     std::filesystem::path table, QWidget* parent)
    : QDialog(parent), document_(document), table_(std::move(table)) {
    setWindowTitle(QStringLiteral("Cluster the stored networks"));
    auto* explanation = new QLabel(QString::fromUtf8(kExplanation), this);
    explanation->setWordWrap(true);
    method_ = new ClusteringMethodBox(this);
    cutoffEdit_ = new QLineEdit(QStringLiteral("0.9"), this);
    cluster_ = new QPushButton(QStringLiteral("Cluster"), this);
    // As the default button it also answers Enter in the cutoff edit.
    cluster_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    connect(cluster_, &QPushButton::clicked, this, [this] { cluster(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* cutoff = new QFormLayout;
    cutoff->addRow(QStringLiteral("the corelation cutoff that defines clusters  "), cutoffEdit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cluster_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(method_);
    layout->addLayout(cutoff);
    layout->addLayout(buttons);
}

void StructureClusteringDialog::cluster() {
    Prompter& prompter = document_.prompter();
    const std::string text = cutoffEdit_->text().toStdString();
    // Checked before the long work, so that a refused cutoff costs no clustering run.
    const std::optional<double> cutoff = checkCutoff(text, prompter);
    if (!cutoff) {
        return;
    }
    // The choices are read here and captured by value, so the work itself touches no widget.
    const Distance distance = method_->distance();
    const Linkage linkage = method_->linkage();
    const std::string base = clusteringBase(table_, distance, linkage);
    // The work reads the store and the reference; user input waits while it runs.
    const AveragedDocument& document = document_;
    ProgressRunner runner(this, QStringLiteral("Clustering the stored networks"));
    const ProgressRunner::Outcome outcome =
        runner.run([&document, base, distance, linkage](const ProgressSink& progress,
                                                        const Cancellation& cancel) {
            return clusterStructureTable(document, base, distance, linkage, progress, cancel);
        });
    // Only a failure is reported; a run that ended otherwise without finishing returns silently
    // below, before a cluster file is cut from it.
    if (outcome.status == ProgressRunner::Status::Failed) {
        prompter.message(Severity::Error, outcome.message.empty()
                                              ? "The stored networks could not be clustered"
                                              : outcome.message);
        return;
    }
    if (outcome.status != ProgressRunner::Status::Finished) {
        return;
    }
    std::filesystem::path gci;
    try {
        // Reads the tree under the same base the work was given. The error is caught here because
        // cluster() runs from a button's signal, and exceptions must not pass through Qt's event
        // loop.
        gci = writeTreeClusters(base + ".cdt", text, *cutoff);
    } catch (const UserError& error) {
        prompter.message(Severity::Error, error.what());
        return;
    }
    if (loadStructureClusters(document_, gci)) {
        prompter.message(Severity::Information,
                         "The networks of each cluster are in the folders cluster0, cluster1 ... "
                         "beside " + gci.string() + ", their shares in summary.txt");
        accept();
    }
}

void StructureClusteringDialog::run(QWidget* parent, AveragedDocument& document,
                                    const std::filesystem::path& table) {
    // exec blocks until the dialog closes, so a dialog on the stack lives long enough.
    StructureClusteringDialog dialog(document, table, parent);
    dialog.exec();
}

}  // namespace quillmap
