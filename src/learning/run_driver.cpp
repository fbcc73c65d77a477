/*
 * Drives a started run from one thread by sleeping on the result channel until the nearest
 * deadline. Each pass hands over at most one result, then checks the stop flag, the time limit and
 * the two periodic timers against the clock. A stop only asks the run to cancel; the loop goes on
 * taking results until the run reports itself closed.
 */
#include "learning/run_driver.h"

#include <algorithm>

namespace quillmap {

DriveReport driveRun(LearningRun& run, ResultChannel& results, const DriveOptions& options) {
    using Clock = std::chrono::steady_clock;
    DriveReport report;
    if (!run.started()) {
        return report;
    }
    const Clock::time_point begin = Clock::now();
    const auto atLeastOneMillisecond = [](Clock::duration interval) {
        // A zero interval would be due on every pass, and the loop would spin without ever
        // sleeping.
        return std::max<Clock::duration>(interval, std::chrono::milliseconds(1));
    };
    const Clock::duration checkpointInterval =
        atLeastOneMillisecond(run.settings().checkpointInterval);
    const Clock::duration progressInterval = atLeastOneMillisecond(options.progressInterval);
    Clock::time_point nextCheckpoint = begin + checkpointInterval;
    Clock::time_point nextProgress = begin + progressInterval;
    // Without a time limit the limit never comes.
    const Clock::time_point limit =
        options.timeLimit ? begin + *options.timeLimit : Clock::time_point::max();

    while (!run.closed()) {
        Clock::time_point deadline = nextCheckpoint;
        if (options.progress) {
            deadline = std::min(deadline, nextProgress);
        }
        // Once reached, the limit lies in the past; keeping it in the minimum would make every
        // later wait return at once.
        if (!report.timeLimitReached) {
            deadline = std::min(deadline, limit);
        }
        if (options.stopRequest != nullptr && !report.stopRequested) {
            deadline = std::min(deadline, Clock::now() + options.pollInterval);
        }
        if (std::optional<WorkerResult> result = results.waitUntil(deadline)) {
            run.onResult(std::move(*result));
        }
        // The result just handed over may have closed the run, which must then get no cancel or
        // timer call.
        if (run.closed()) {
            break;
        }
        const Clock::time_point now = Clock::now();
        if (options.stopRequest != nullptr && !report.stopRequested &&
            options.stopRequest->load()) {
            report.stopRequested = true;
            run.cancel();
        }
        if (!report.timeLimitReached && now >= limit) {
            report.timeLimitReached = true;
            run.cancel();
        }
        if (now >= nextCheckpoint) {
            run.onCheckpointTimer();
            // Counted from now, not from the missed due time, so late ticks are not made up: with
            // a 60 s interval, a tick handled at 75 s puts the next at 135 s.
            nextCheckpoint = now + checkpointInterval;
        }
        if (options.progress && now >= nextProgress) {
            options.progress(run, now - begin);
            nextProgress = now + progressInterval;
        }
    }
    return report;
}

}  // namespace quillmap
