#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "averaging/averaged_document.h"
#include "clusters/cluster_tree_review.h"
#include "editing/node_properties.h"
#include "learning/run_files.h"
#include "ui/dialogs/computation_dialog.h"
#include "ui/learning_summary.h"
#include "model/bayes_net.h"

class QWidget;

namespace quillmap {

class CVukoDoc;

// The dialogs the canvas and the shell open, behind one seam so that the application, the
// tests and later dialogs each plug in their own.
struct DialogServices {
    // The node property dialog: the values on OK, nothing on cancel. current is null for a new
    // node, else the node's values (type 4 for a gene-cluster node).
    std::function<std::optional<NodeProperties>(QWidget* parent, const NodeProperties* current)>
        editNodeProperties;
    // States, type and limits for the nodes of a network made from a data file; nothing on
    // cancel.
    std::function<std::optional<NodeProperties>(QWidget* parent)> chooseRowNodeValues;
    // The table editor on a node: edit mode for the expert CPD, view mode for the data CPD.
    // Returns true when the table was changed.
    std::function<bool(QWidget* parent, const BayesNet& network, BnNode& node, bool editMode)>
        editCpd;
    // A greedy learning run or a randomization run started from the canvas toolbar. Returns
    // the folder of networks to average when the user chose "Open Averaged Network" in the
    // run's summary.
    std::function<std::optional<std::filesystem::path>(QWidget* parent, CVukoDoc& document,
                                                       RunMode mode)>
        runLearning;
    // The gene-cluster identification dialog over a network; its reviews go to review.
    std::function<void(QWidget* parent, BayesNet& network, Prompter& prompter,
                       const ClusterReviewer& review)>
        identifyClusters;
    // The cluster tree over a review: true when confirmed ("DONE").
    std::function<bool(QWidget* parent, ClusterTreeReview& review)> reviewClusters;
    // Offers to cluster the table of stored structures just written at table.
    std::function<void(QWidget* parent, AveragedDocument& document,
                       const std::filesystem::path& table)>
        clusterStructures;
};

// The application's own dialogs; runLearning is runComputationDialog with default options.
DialogServices applicationDialogs();

// The modal "Computation" dialog on the document's network (its ids compacted first), run with
// exec(). Returns QDialog::Accepted when the run ended with every expected job reported,
// QDialog::Rejected when it was cancelled before any job started or could not open. A run that
// started leaves its summary in summary, when given.
int runComputationDialog(QWidget* parent, CVukoDoc& document, RunMode mode,
                         const ComputationOptions& options, LearningSummary* summary = nullptr);

}  // namespace quillmap
