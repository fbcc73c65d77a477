/*
 * Hands out the dialogs as callbacks, some bound straight to static functions and others wrapped
 * in lambdas that adapt the arguments and the result. The learning callback builds on
 * runComputationDialog, which runs the dialog on the document's network and copies the outcome
 * into a summary. What the canvas gets back depends on that summary and the user's answer to it,
 * not on the dialog's result code.
 */
#include "ui/dialog_services.h"

#include <QDialog>

#include "learning/progress_files.h"
#include "model/network_edits.h"
#include "ui/cluster_tree_dialog.h"
#include "ui/cvuko_doc.h"
#include "ui/dialogs/computation_dialog.h"
#include "ui/dialogs/cpd_editor_dialog.h"
#include "ui/dialogs/node_property_dialog.h"
#include "ui/identify_clusters_dialog.h"
#include "ui/structure_clustering_dialog.h"

namespace quillmap {

// The canvas's learning command: the "Computation" dialog on a copy of the network.
int runComputationDialog(QWidget* parent, CVukoDoc& document, RunMode mode,
                         const ComputationOptions& options, LearningSummary* summary) {
    CanvasNet* net = document.network();
    if (net == nullptr) {
        return QDialog::Rejected;
    }
    // Compacts the document's own network, not a copy, because the dialog takes only compact ids.
    // A network already compact is left alone.
    if (!net->idsCompact() && !compactIds(*net)) {
        document.prompter().message(Severity::Error, "the node ids cannot be compacted");
        return QDialog::Rejected;
    }
    ComputationDialog dialog(*net, mode, document.prompter(), options, parent);
    const int result = dialog.exec();
    // Taken whatever the result, while the dialog still owns the run. The early returns above
    // leave the caller's summary untouched.
    if (summary != nullptr) {
        *summary = summarizeRun(dialog.run());
    }
    return result;
}

DialogServices applicationDialogs() {
    DialogServices services;
    services.editNodeProperties = NodePropertyDialog::edit;
    services.chooseRowNodeValues = NodePropertyDialog::editRowDefaults;
    services.editCpd = [](QWidget* parent, const BayesNet& network, BnNode& node, bool editMode) {
        if (editMode) {
            return CpdEditorDialog::editExpertCpd(parent, network, node);
        }
        // Viewing changes nothing, so the caller is told false.
        CpdEditorDialog::viewDataCpd(parent, network, node);
        return false;
    };
    services.runLearning = [](QWidget* parent, CVukoDoc& document,
                              RunMode mode) -> std::optional<std::filesystem::path> {
        LearningSummary summary;
        runComputationDialog(parent, document, mode, ComputationOptions{}, &summary);
        // An empty folder means no run left anything to average, so the user is not asked.
        if (summary.folder.empty() || !offerAveragedNetwork(parent, summary)) {
            return std::nullopt;
        }
        return progress_files::priorFolder(summary.folder, kAveragedPrior);
    };
    services.identifyClusters = IdentifyClustersDialog::run;
    services.reviewClusters = ClusterTreeDialog::review;
    services.clusterStructures = StructureClusteringDialog::run;
    return services;
}

}  // namespace quillmap
