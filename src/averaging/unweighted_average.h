#pragma once

#include <filesystem>

#include "averaging/averaged_document.h"

namespace quillmap {

// "Average without weighting" needs a document that has not been averaged yet.
bool canAverageWithoutWeighting(const AveragedDocument& document);

// "Average without weighting": every ".bn" file of folder (name order) counts once; an edge's
// confidence is the fraction of the networks that hold it. The networks go into the store as
// they are (no window, no limit, no duplicate check) and the first becomes the reference when
// there is none; the best score follows the stored scores. Acts only on an empty store. A file
// that cannot be read or has other nodes asks Retry/Cancel; Cancel leaves the document as it
// was.
bool averageWithoutWeighting(AveragedDocument& document, const std::filesystem::path& folder);

}  // namespace quillmap
