#include "distributed/progress_lines.h"

#include <string>

namespace quillmap::wire {

std::vector<ProgressLine> progressLines(
    const std::vector<progress_files::AppendCapture::Append>& appends,
    const std::vector<PriorSetting>& priors, const std::filesystem::path& captureFolder) {
    std::vector<ProgressLine> lines;
    // Consecutive appends to one file travel as one entry: a climb writes a line per move, and
    // rank 0 would otherwise decode hundreds of small strings per result.
    const auto add = [&](ProgressLine::File file, PriorSetting prior, const std::string& text) {
        if (!lines.empty() && lines.back().file == file && lines.back().prior == prior) {
            lines.back().text += text;
        } else {
            lines.push_back({file, prior, text});
        }
    };
    for (const progress_files::AppendCapture::Append& append : appends) {
        for (PriorSetting prior : priors) {
            if (append.file == progress_files::climbFile(captureFolder, prior)) {
                add(ProgressLine::File::Climb, prior, append.text);
            } else if (append.file == progress_files::changeFile(captureFolder, prior)) {
                add(ProgressLine::File::Change, prior, append.text);
            }
        }
    }
    return lines;
}

void appendProgressLines(const std::filesystem::path& folder, const std::set<PriorSetting>& priors,
                         const std::vector<ProgressLine>& lines) {
    std::string pending;
    const ProgressLine* pendingTarget = nullptr;
    const auto flush = [&] {
        if (pendingTarget != nullptr) {
            progress_files::append(pendingTarget->file == ProgressLine::File::Climb
                                       ? progress_files::climbFile(folder, pendingTarget->prior)
                                       : progress_files::changeFile(folder, pendingTarget->prior),
                                   pending);
        }
        pending.clear();
        pendingTarget = nullptr;
    };
    for (const ProgressLine& line : lines) {
        if (priors.count(line.prior) == 0) {
            continue;
        }
        if (pendingTarget != nullptr &&
            (pendingTarget->file != line.file || pendingTarget->prior != line.prior)) {
            flush();
        }
        pendingTarget = &line;
        pending += line.text;
    }
    flush();
}

}  // namespace quillmap::wire
