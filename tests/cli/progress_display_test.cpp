/*
 * Feeds progress reports to a display whose clock the test sets by hand, then compares the
 * complete text written. This makes the timing rules testable without waiting: nothing for short
 * work, a line every so often for long work, and extra lines when a phase ends or changes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/progress_display.h"

namespace quillmap {
namespace {

using std::chrono::seconds;

// A display on a clock the test moves.
struct Display {
    // The clock function keeps a pointer to this object, so a Display must stay where it was built
    // and not be copied or moved.
    Display() {
        ProgressDisplayTiming timing;
        timing.now = [this] { return start + elapsed; };
        sink = progressDisplay(out, timing);
    }
    // second counts from the start of the test, not from the previous report.
    void at(int second, std::string_view phase, std::uint64_t done, std::uint64_t total) {
        elapsed = seconds(second);
        sink({phase, done, total});
    }

    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::duration elapsed{};
    std::ostringstream out;
    ProgressSink sink;
};

// Even the final report of 100 out of 100 stays silent, because no line was shown before it.
TEST(ProgressDisplay, WorkOfAFewSecondsShowsNothing) {
    Display d;
    d.at(0, "reading data", 10, 100);
    d.at(2, "reading data", 90, 100);
    d.at(2, "reading data", 100, 100);
    EXPECT_EQ(d.out.str(), "");
}

// The report at second 1 is too early to show and the one at second 3 gives the first line.
TEST(ProgressDisplay, LongWorkShowsALineEveryLittleWhileAndClosesThePhase) {
    Display d;
    d.at(1, "reading data", 10, 100);
    d.at(3, "reading data", 25, 100);
    d.at(4, "reading data", 30, 100);  // too soon after the last line
    d.at(5, "reading data", 50, 100);
    // Shown although the last line is one second old, because done has reached total.
    d.at(6, "reading data", 100, 100);
    d.at(6, "binding data", 0, 2);  // a new phase is shown at once
    // A total of 0 stands for an unknown amount, so the count appears without a percentage.
    d.at(6, "re-scoring networks", 7, 0);
    EXPECT_EQ(d.out.str(),
              "reading data: 25% (25 of 100)\n"
              "reading data: 50% (50 of 100)\n"
              "reading data: 100% (100 of 100)\n"
              "binding data: 0% (0 of 2)\n"
              "re-scoring networks: 7\n");
}

}  // namespace
}  // namespace quillmap
