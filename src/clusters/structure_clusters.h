#pragma once

#include <filesystem>

#include "averaging/averaged_document.h"

namespace quillmap {

// "&Load clusters": reads a ".gci" file made from the Cluster 3.0 table of the stored
// structures, checks it against the store (numbered messages "1." to "4. the cluster
// information file does not match the current averaged network"), and writes into the
// file's folder one folder "cluster" + j per cluster with its networks ("~best" + k + ".bn")
// and "~sorted.txt", and "summary.txt" with each cluster's share of the posterior weight.
// Folders of an earlier run ("cluster" + digits) are removed first; nothing else is touched.
// Scores read back are compared with the stored ones at the table's 6 significant digits; a
// mismatch is traced in "trace.txt". True when every cluster was written.
bool loadStructureClusters(AveragedDocument& document, const std::filesystem::path& gciPath);

// The command with its file chooser: an existing ".gci" file; false when cancelled.
bool chooseAndLoadStructureClusters(AveragedDocument& document);

}  // namespace quillmap
