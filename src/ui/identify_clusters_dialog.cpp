/*
 * Lets the user get gene clusters in one of two ways: from files of a clustering program, or by
 * clustering the loaded data here. Choosing a way enables its controls and the cutoff. Both ways
 * end in the identification code, which works on the network with the reviewer and prompter;
 * settle then looks at the network to decide whether the dialog closes. Clustering here runs on a
 * worker thread and writes files that the identification step reads afterwards.
 */
#include "ui/identify_clusters_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "clusters/cluster_output.h"
#include "clusters/identify_clusters.h"
#include "ui/clustering_method_box.h"
#include "ui/dialogs/progress_runner.h"

namespace quillmap {

namespace {

constexpr const char* kExplanation =
    "Gene clusters can be identified from the results of hierarchical clustering programs: "
    "Cluster 3.0 (Michael Eisen; Michiel de Hoon, Seiya Imoto and Satoru Miyano) writes a .cdt "
    "data file and a .gtr gene tree, which Java TreeView (Alok Saldanha) shows. The genes of "
    "the loaded data can also be clustered here, the same way. The gene tree is cut where the "
    "correlation of a join falls below the cutoff.";

// The source path is required as well as the data, because the names of the clustering's output
// files are derived from it.
bool hasLoadedData(const BayesNet& net) {
    return net.dataState == DataState::Loaded && net.dataSet != nullptr &&
           !net.dataSet->sourcePath().empty();
}

}  // namespace

IdentifyClustersDialog::IdentifyClustersDialog(BayesNet& net, Prompter& prompter,
                                               ClusterReviewer reviewer, QWidget* parent)
    : QDialog(parent), net_(net), prompter_(prompter), reviewer_(std::move(reviewer)) {
    setWindowTitle(QStringLiteral("Identify gene clusters based on  gene expressions"));
    auto* explanation = new QLabel(QString::fromUtf8(kExplanation), this);
    explanation->setWordWrap(true);

    loadRadio_ = new QRadioButton(QStringLiteral("load cluster program cdt/gtr files"), this);
    loadRadio_->setObjectName(QStringLiteral("1054"));
    loadButton_ = new QPushButton(QStringLiteral("Load"), this);
    loadButton_->setObjectName(QStringLiteral("1055"));
    clusterRadio_ = new QRadioButton(QStringLiteral("cluster the genes of the loaded data"), this);
    // Tested once, when the dialog is built; clusterLoadedData tests again before it uses the data
    // set.
    clusterRadio_->setEnabled(hasLoadedData(net_));
    method_ = new ClusteringMethodBox(this);
    clusterButton_ = new QPushButton(QStringLiteral("Cluster"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(loadRadio_);
    group->addButton(clusterRadio_);

    cutoffLabel_ = new QLabel(QStringLiteral("the corelation cutoff that defines clusters  "), this);
    cutoffLabel_->setObjectName(QStringLiteral("1056"));
    cutoffEdit_ = new QLineEdit(this);
    cutoffEdit_->setObjectName(QStringLiteral("1004"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);

    // Nothing can be started before a way is chosen.
    for (QWidget* widget : std::initializer_list<QWidget*>{loadButton_, clusterButton_, method_,
                                                           cutoffLabel_, cutoffEdit_}) {
        widget->setEnabled(false);
    }
    // The clicked signal also comes when the button already chosen is pressed again, so that too
    // runs choose and resets the cutoff.
    connect(loadRadio_, &QRadioButton::clicked, this, [this] { choose(false); });
    connect(clusterRadio_, &QRadioButton::clicked, this, [this] { choose(true); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { load(); });
    connect(clusterButton_, &QPushButton::clicked, this, [this] { clusterLoadedData(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The inner layouts are created without a parent; addLayout below hands them to the outer
    // layout, which the dialog owns.
    auto* ways = new QGridLayout;
    ways->addWidget(loadRadio_, 0, 0);
    ways->addWidget(loadButton_, 0, 1);
    ways->addWidget(clusterRadio_, 1, 0);
    ways->addWidget(clusterButton_, 1, 1);
    ways->addWidget(method_, 2, 0);
    auto* cutoff = new QHBoxLayout;
    cutoff->addWidget(cutoffLabel_);
    cutoff->addWidget(cutoffEdit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(ways);
    layout->addLayout(cutoff);
    layout->addLayout(buttons);
}

// Switches between the two ways: exactly one of the Load and Cluster buttons is enabled
// afterwards. The cutoff goes back to 0.9 each time, discarding what was typed.
void IdentifyClustersDialog::choose(bool clusterHere) {
    loadButton_->setEnabled(!clusterHere);
    clusterButton_->setEnabled(clusterHere);
    method_->setEnabled(clusterHere);
    cutoffLabel_->setEnabled(true);
    cutoffEdit_->setEnabled(true);
    cutoffEdit_->setText(QStringLiteral("0.9"));
}

std::string IdentifyClustersDialog::cutoffText() const {
    return cutoffEdit_->text().toStdString();
}

// Closes the dialog according to what the network holds, not to what a step reported. Clusters
// present means accepted, even if cancelled is true; without clusters, a cancelled step rejects
// the dialog, and any other result leaves it open for another try.
void IdentifyClustersDialog::settle(bool cancelled) {
    if (net_.geneClusters) {
        accept();
    } else if (cancelled) {
        reject();
    }
}

void IdentifyClustersDialog::load() {
    // The cutoff goes in as typed, so checking it is left to identifyClusters.
    const IdentifyOutcome outcome = identifyClusters(net_, cutoffText(), reviewer_, prompter_);
    settle(outcome == IdentifyOutcome::Cancelled);
}

void IdentifyClustersDialog::clusterLoadedData() {
    if (!hasLoadedData(net_)) {
        return;
    }
    const std::string text = cutoffText();
    // The cutoff is checked before the clustering starts, so a bad entry does not cost the user a
    // long run. Both the text and the number are needed at the end.
    const std::optional<double> cutoff = checkCutoff(text, prompter_);
    if (!cutoff) {
        return;
    }
    // The choices are read from the widgets here and captured by value, since the work runs on
    // another thread and widgets belong to this one.
    const Distance distance = method_->distance();
    const Linkage linkage = method_->linkage();
    const std::string base = clusteringBase(net_.dataSet->sourcePath(), distance, linkage);
    // The work holds the data set it clusters; the network is not touched until it has ended.
    const std::shared_ptr<const DataSet> rows = net_.dataSet;
    ProgressRunner runner(this, QStringLiteral("Clustering the genes of the loaded data"));
    // Blocks until the work has ended, but events go on being processed, so the progress dialog
    // can repaint and take Cancel.
    const ProgressRunner::Outcome outcome = runner.run(
        [rows, base, distance, linkage](const ProgressSink& progress, const Cancellation& cancel) {
            return clusterDataSet(*rows, base, distance, linkage, progress, cancel);
        });
    if (outcome.status == ProgressRunner::Status::Failed) {
        // A failure may arrive without text, and the general sentence then stands in for it.
        prompter_.message(Severity::Error, outcome.message.empty()
                                               ? "The genes could not be clustered"
                                               : outcome.message);
        return;
    }
    // A cancelled run leaves the dialog open with its settings, so the user can start again or
    // choose the other way.
    if (outcome.status != ProgressRunner::Status::Finished) {
        return;
    }
    // Takes up the .cdt file named after the same base that was given to the clustering. This must
    // follow a finished run, or the file could be absent or incomplete.
    identifyClustersFrom(net_, base + ".cdt", text, *cutoff, reviewer_, prompter_);
    // Passing false means that a review the user turns down keeps the dialog open, unlike in
    // load(), where cancelling closes it. The clustering is done by then, and another cutoff can
    // be tried.
    settle(false);
}

void IdentifyClustersDialog::run(QWidget* parent, BayesNet& net, Prompter& prompter,
                                 const ClusterReviewer& reviewer) {
    IdentifyClustersDialog dialog(net, prompter, reviewer, parent);
    // The dialog's result code is dropped; a caller learns whether clusters were made by looking
    // at net.geneClusters.
    dialog.exec();
}

}  // namespace quillmap
