#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "distributed/job_message.h"
#include "learning/progress_files.h"

namespace quillmap::wire {

// A job's appends, captured on a worker whose output folder is captureFolder, as lines of its
// prior settings' climb and change files; appends to other files are left out.
std::vector<ProgressLine> progressLines(
    const std::vector<progress_files::AppendCapture::Append>& appends,
    const std::vector<PriorSetting>& priors, const std::filesystem::path& captureFolder);

// Appends a job's lines to the files of folder, only those of the given prior settings. Lines
// that follow each other into one file go in one append: a climb of hundreds of moves costs
// rank 0 one file open, not hundreds.
void appendProgressLines(const std::filesystem::path& folder, const std::set<PriorSetting>& priors,
                         const std::vector<ProgressLine>& lines);

}  // namespace quillmap::wire
