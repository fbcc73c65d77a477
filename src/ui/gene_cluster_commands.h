#pragma once

#include "ui/dialog_services.h"

class QWidget;

namespace quillmap {

class CVukoDoc;

// The commands of the canvas's "&Cluster" menu on a network document.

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

}  // namespace quillmap
