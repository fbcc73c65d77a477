#include <gtest/gtest.h>

#include "distributed/progress_lines.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using wire::ProgressLine;
using File = ProgressLine::File;

// A worker's captured appends become lines of its priors' climb and change files, and rank 0's
// appends of them, grouped per file, leave every file as the worker's own appends would have:
// same lines, same order; lines of a prior the run does not have are left out.
TEST(ProgressLines, RankZerosFilesReadAsTheWorkersAppends) {
    const std::filesystem::path capture = ".";
    std::vector<progress_files::AppendCapture::Append> appends;
    {
        progress_files::AppendCapture capturing;
        progress_files::append(progress_files::climbFile(capture, 0), "counter_prior0_search=3\n");
        progress_files::append(progress_files::climbFile(capture, 0), "\t-10\n");
        progress_files::append(progress_files::climbFile(capture, 0), "\t-9\n");
        progress_files::append(progress_files::changeFile(capture, 5), "\t-8\n");
        progress_files::append(progress_files::climbFile(capture, 0), "\t-7\n");
        progress_files::append(progress_files::climbFile(capture, 5), "\t-6\n");
        progress_files::append(progress_files::debugFile(capture), "not a job line\n");
        progress_files::append(progress_files::climbFile(capture, 7), "\t-5\n");
        appends = capturing.take();
    }
    const std::vector<ProgressLine> lines = wire::progressLines(appends, {0, 5}, capture);
    // Consecutive appends to one file come as one entry.
    const std::vector<ProgressLine> expected{{File::Climb, 0, "counter_prior0_search=3\n\t-10\n\t-9\n"},
                                             {File::Change, 5, "\t-8\n"},
                                             {File::Climb, 0, "\t-7\n"},
                                             {File::Climb, 5, "\t-6\n"}};
    EXPECT_EQ(lines, expected);

    testing::TempDir dir;
    progress_files::append(progress_files::climbFile(dir.path(), 0), "before\n");
    std::vector<ProgressLine> withStranger = lines;
    withStranger.insert(withStranger.begin() + 1, {File::Climb, 7, "\tstranger\n"});
    wire::appendProgressLines(dir.path(), {0, 5}, withStranger);
    EXPECT_EQ(testing::readFile(progress_files::climbFile(dir.path(), 0)),
              "before\ncounter_prior0_search=3\n\t-10\n\t-9\n\t-7\n");
    EXPECT_EQ(testing::readFile(progress_files::changeFile(dir.path(), 5)), "\t-8\n");
    EXPECT_EQ(testing::readFile(progress_files::climbFile(dir.path(), 5)), "\t-6\n");
    EXPECT_FALSE(std::filesystem::exists(progress_files::climbFile(dir.path(), 7)));
}

}  // namespace
}  // namespace quillmap
