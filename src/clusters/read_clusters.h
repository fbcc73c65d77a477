#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "clusters/cluster_tree_review.h"
#include "common/prompter.h"
#include "model/bayes_net.h"

namespace quillmap {

// Reads a Cluster 3.0 ".cdt" file and the ".gtr" file beside it and cuts the gene tree at
// cutoff into gene-cluster data named "CLUSTER" + index, with their profiles, whose files are
// based on the ".cdt" path without its extension, "_" and the cutoff text as typed. Throws
// UserError with the reason for a broken or unreadable file; nothing is kept then.
std::unique_ptr<GeneClusterData> loadGeneClusters(const std::filesystem::path& cdtPath,
                                                  std::string_view extension,
                                                  const std::string& cutoffText, double cutoff);

// Cuts the tree of a ".cdt" file at cutoff and writes the cluster files of the clusters as read
// (no review, no network): how the rows of a clustered table of stored networks become the
// ".gci" file that "&Load clusters" reads. Returns the ".gci" path. Throws UserError for a
// broken file, a table without rows, or cluster files that cannot be written.
std::filesystem::path writeTreeClusters(const std::filesystem::path& cdtPath,
                                        const std::string& cutoffText, double cutoff);

// "&Identify clusters" after the files were chosen: loads the clusters, shows them for review,
// and when confirmed applies the edited names in upper case, writes the cluster files, gives the
// network the clusters and creates their nodes. The network is untouched until the review is
// confirmed. False when the network already has clusters, when no gene was read, or when the
// files cannot be written; true without clusters when the review was cancelled. A broken file
// throws UserError with the reason.
bool readClusters(BayesNet& net, const std::filesystem::path& cdtPath, std::string_view extension,
                  const std::string& cutoffText, double cutoff, const ClusterReviewer& review,
                  Prompter& prompter);

}  // namespace quillmap
