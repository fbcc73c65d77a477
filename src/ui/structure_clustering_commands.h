#pragma once

#include <functional>

#include "ui/dialog_services.h"

class QWidget;

namespace quillmap {

class CMatrixReprentDoc;

// The two commands of the averaged-network window's "&Structure Clustering" popup.

// Both are enabled while the store is not empty.
bool canClusterStructures(CMatrixReprentDoc* document);

// "Generate datafile for Cluster&3.0": the table of the stored structures (saveTopNetworks is
// the window's "&Save the top scored networks on disk", run when the user wants the networks
// saved first); once it is written, services.clusterStructures offers to cluster it here.
void generateClusterDatafile(QWidget* parent, CMatrixReprentDoc& document,
                             const std::function<void()>& saveTopNetworks,
                             const DialogServices& services);

// "&Load clusters": a ".gci" file chosen by the user, written out per cluster.
bool loadClustersOfStructures(CMatrixReprentDoc& document);

}  // namespace quillmap
