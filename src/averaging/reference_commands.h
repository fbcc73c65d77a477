#pragma once

#include <filesystem>

#include "averaging/averaged_document.h"
#include "common/progress.h"

namespace quillmap {

// The commands that work on the averaged document's reference network.

// "ReEvaluateWithData" needs a reference, an averaged network and stored networks.
bool canReEvaluate(const AveragedDocument& document);

// "ReEvaluateWithData": binds the data file to the reference (dropping any data it had) and
// scores every stored structure on it afresh, under the reference's prior setting, or under
// both 0 and 5 while the prior settings are mixed. Scores computed on earlier data are dropped,
// and the best score follows the new scores; the averaged network is not rebuilt. An empty
// path (the user cancelled) changes nothing; data that cannot be loaded leaves the reference
// without data. A structure that cannot be scored shows "Failed!", drops the reference and the
// averaged network, and leaves the store as it was.
// Each structure is reported to progress ("re-scoring networks"); a cancel requested between
// structures, or during an estimation, gives false with the store and the reference's structure as they were
// (the new data stay bound).
bool reEvaluateWithData(AveragedDocument& document, const std::filesystem::path& dataPath,
                        const ProgressSink& progress = {},
                        const Cancellation& cancel = neverCancelled());

// "Add Partial Order" needs a reference without partial-order pairs and an averaged network.
bool canAddPartialOrder(const AveragedDocument& document);

// "Add Partial Order": reads an order file into the reference. An empty path does nothing;
// an unreadable file shows "Failed on opening order file.\n".
bool addPartialOrder(AveragedDocument& document, const std::filesystem::path& path);

}  // namespace quillmap
