#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "learning/learning_run.h"
#include "learning/result_channel.h"

namespace quillmap {

struct DriveOptions {
    using Duration = std::chrono::steady_clock::duration;

    // A stop is requested (as by Cancel) once this much time has passed.
    std::optional<Duration> timeLimit;
    // Polled every pollInterval; once true a stop is requested (signal handlers set it).
    const std::atomic<bool>* stopRequest = nullptr;
    Duration pollInterval = std::chrono::milliseconds(100);
    // Called every progressInterval with the time since the drive began.
    std::function<void(const LearningRun&, Duration)> progress;
    Duration progressInterval = std::chrono::seconds(5);
};

struct DriveReport {
    bool timeLimitReached = false;
    bool stopRequested = false;
};

// Runs a started learning run on the calling thread until it closes: waits on the channel
// until the next checkpoint is due, hands it every result and every checkpoint tick (at the
// run's interval), and requests a stop at the time limit or on request. Without a window there
// is no Cancel button, so the cancel timer has nothing to do here.
DriveReport driveRun(LearningRun& run, ResultChannel& results, const DriveOptions& options = {});

}  // namespace quillmap
