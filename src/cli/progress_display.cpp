/*
 * Turns a stream of progress steps into occasional text lines. The sink keeps its timing and the
 * last shown phase between calls, decides for each step whether a line is due, and has describe
 * build the text.
 */
#include "cli/progress_display.h"

#include <memory>
#include <ostream>
#include <string>

namespace quillmap {

namespace {

std::string describe(const ProgressStep& step) {
    std::string line(step.phase);
    line += ": ";
    if (step.total == 0) {
        return line + std::to_string(step.done);
    }
    // The cast truncates, so 2 of 3 shows 66% and 100% appears only when the total is reached.
    const auto percent = static_cast<unsigned>(static_cast<double>(step.done) * 100.0 /
                                               static_cast<double>(step.total));
    return line + std::to_string(percent) + "% (" + std::to_string(step.done) + " of " +
           std::to_string(step.total) + ")";
}

}  // namespace

ProgressSink progressDisplay(std::ostream& out, ProgressDisplayTiming timing) {
    struct State {
        std::chrono::steady_clock::time_point shownAfter;
        std::chrono::steady_clock::time_point lastShown;
        std::string shownPhase;  // the phase of the last line, while it is not finished
    };
    // Shared, so copies of the sink keep one record and its const call operator can still update
    // it.
    auto state = std::make_shared<State>();
    state->shownAfter = timing.now() + timing.quiet;
    return [&out, timing = std::move(timing), state](const ProgressStep& step) {
        const auto now = timing.now();
        const bool finished = step.total != 0 && step.done >= step.total;
        const bool phaseShown = state->shownPhase == step.phase;
        bool show = false;
        if (finished) {
            show = phaseShown;  // close a phase that was shown; a short one stays silent
        } else if (now >= state->shownAfter) {
            // Past the quiet time, a new phase shows at once.
            show = !phaseShown || now - state->lastShown >= timing.every;
        }
        if (show) {
            out << describe(step) << std::endl;
            state->lastShown = now;
            // Clearing the phase keeps a repeated final step from printing a second closing line.
            state->shownPhase = finished ? std::string() : std::string(step.phase);
        }
    };
}

}  // namespace quillmap
