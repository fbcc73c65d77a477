#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "clusters/cluster_tree_review.h"
#include "common/prompter.h"
#include "model/bayes_net.h"

namespace quillmap {

// The identify dialog without its window: the cutoff typed, the ".cdt" file chosen, the files
// checked, then readClusters. The dialog stays open on every refusal.

// The text as the C library's atof reads it, when strictly between 0 and 1; otherwise the user
// is told "The cutoff needs to be a number of value between 0 and 1".
std::optional<double> checkCutoff(const std::string& text, Prompter& prompter);

enum class IdentifyOutcome {
    Stay,       // a message was shown, or the review was cancelled: the dialog stays
    Closed,     // the network now has its clusters
    Cancelled,  // no file was chosen: the dialog is cancelled
};

// "Load" with the cutoff text typed: asks for the ".cdt" file ("Use cdt/gtr files"), checks its
// extension ("Only .cdt file can be selected") and that it and its ".gtr" file can be opened
// ("cdt file can not be open", "gtr file can not be open"), then reads the clusters. A broken
// file shows its reason; any other failure "Error: Failure in writing to gci/_cluster.cdt files
// \n".
IdentifyOutcome identifyClusters(BayesNet& net, const std::string& cutoffText,
                                 const ClusterReviewer& review, Prompter& prompter);

// "Load" after the ".cdt" file was chosen and the cutoff checked: the same checks and reading
// as identifyClusters. Also the end of clustering the loaded data, on the files it wrote.
IdentifyOutcome identifyClustersFrom(BayesNet& net, const std::filesystem::path& cdtPath,
                                     const std::string& cutoffText, double cutoff,
                                     const ClusterReviewer& review, Prompter& prompter);

}  // namespace quillmap
