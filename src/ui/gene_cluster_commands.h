#pragma once

#include <string>

#include "ui/dialog_services.h"

class QWidget;

namespace quillmap {

class CVukoDoc;

// The commands of the canvas's "&Cluster" menu on a network document, and the renaming of a
// cluster through its node.

// "&Identify clusters based on gene expressions": a network without gene clusters.
bool canIdentifyGeneClusters(CVukoDoc* document);
// "&View gene clusters" and "Delete current gene clusters": a network with gene clusters.
bool hasGeneClusters(CVukoDoc* document);

// Opens the identification dialog; when the network then has clusters, the document is
// modified and every view redrawn.
void identifyGeneClusters(QWidget* parent, CVukoDoc& document, const DialogServices& services);
// The cluster tree over the existing clusters; confirmed renames are applied to the clusters,
// their nodes and their files.
void viewGeneClusters(QWidget* parent, CVukoDoc& document, const DialogServices& services);
// Deletes the cluster nodes (with their edges) and the cluster data and re-estimates.
void deleteCurrentGeneClusters(CVukoDoc& document);

// The document's cluster renamer: renames the cluster of a renamed cluster node and rewrites the
// cluster files; when they cannot be written the cluster keeps its old name (the caller puts the
// node's back) and the result is false.
bool renameClusterOfNode(BayesNet& net, BnNode& node, const std::string& name);

}  // namespace quillmap
