#pragma once

#include "editing/undo_step.h"

namespace quillmap {

// The gene-cluster side of going from one undo step to another: the cluster layer's files and
// case profiles, which the network's text does not carry.

// The cluster names are kept in the cluster files too: when going from one step to another
// renames clusters of the same files, the files are written again. False when they cannot be.
bool writeRenamedClusters(const UndoStep& from, const UndoStep& to);

// Gives a network just read from step.text the step's gene clusters: the registry under the
// read ids and, when the step had them, the profiles in the cases. Before data are bound again.
void restoreClusters(CanvasNet& net, const UndoStep& step);

}  // namespace quillmap
