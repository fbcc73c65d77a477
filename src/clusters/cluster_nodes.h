#pragma once

#include <cstdint>
#include <string>

#include "common/prompter.h"
#include "model/bayes_net.h"

namespace quillmap {

// The nodes that stand for gene clusters: one per cluster, named after it, with the states
// "down,constant,up" and the limits "-1,1", whose data are the cluster's profile.

// Adds one node per cluster of the network's gene-cluster data, five to a row from (300, 100),
// 100 apart, and binds their profiles: into the data cases when their experiment count
// matches (creating one case per experiment when there are none), otherwise the user is told
// and the nodes stay without data. Then the network is re-estimated (a `UserError` names why
// estimation failed). False when a
// node cannot be made or added (nodes added before stay), when a node's tables cannot be built
// (every cluster is then discarded), or when estimation is stopped.
bool createClusterNodes(BayesNet& net, Prompter& prompter);

// Enters the profiles of the network's cluster nodes into its cases, one case per experiment
// (made when there are none), and counts those nodes, as createClusterNodes does for the nodes
// it adds; the network is not re-estimated. False, with nothing entered, on a working copy,
// without cluster nodes, or when the cases are of another experiment count.
bool bindClusterCases(BayesNet& net);

enum class ClusterKey { NodeId, ClusterIndex };

// Renames a cluster and its node (name is taken as given; callers pass upper case) and rewrites
// the cluster files. By node id the cluster is the node's; by cluster index the node is the one
// registered for it (a cluster whose node was deleted is renamed alone). False without
// clusters, for an unknown key, or when the files cannot be written (the names are changed all
// the same).
bool renameCluster(BayesNet& net, ClusterKey by, std::uint32_t key, const std::string& name);

// The network document's cluster renamer: renames the cluster of a renamed cluster node and
// rewrites the cluster files; when they cannot be written the cluster keeps its old name (the
// caller puts the node's back) and the result is false.
bool renameClusterOfNode(BayesNet& net, BnNode& node, const std::string& name);

// Deletes every cluster node with its edges and drops the gene-cluster data; the files stay.
// False on a working copy.
bool discardClusters(BayesNet& net);

// "Delete current gene clusters": discards the clusters and re-estimates the network.
// The caller redraws.
bool deleteGeneClusters(BayesNet& net);

}  // namespace quillmap
