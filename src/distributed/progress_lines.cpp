#include "distributed/progress_lines.h"

#include <iterator>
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
    const auto sameTarget = [](const ProgressLine& a, const ProgressLine& b) {
        return a.file == b.file && a.prior == b.prior;
    };
    std::string joined;
    for (auto first = lines.begin(); first != lines.end();) {
        auto last = std::next(first);
        while (last != lines.end() && sameTarget(*first, *last)) {
            ++last;
        }
        if (priors.count(first->prior) != 0) {
            const std::filesystem::path file =
                first->file == ProgressLine::File::Climb
                    ? progress_files::climbFile(folder, first->prior)
                    : progress_files::changeFile(folder, first->prior);
            if (std::next(first) == last) {
                // The usual case: a worker's lines come grouped already, and the one text is
                // written as it is, not copied.
                progress_files::append(file, first->text);
            } else {
                joined.clear();
                for (auto it = first; it != last; ++it) {
                    joined += it->text;
                }
                progress_files::append(file, joined);
            }
        }
        first = last;
    }
}

}  // namespace quillmap::wire
