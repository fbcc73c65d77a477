#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "learning/search_job.h"

namespace quillmap {

// Carries worker results to the controller's thread. Workers only push; the controller waits
// for the next result or until a deadline, so it can also run its timers.
class ResultChannel {
  public:
    void push(WorkerResult result) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(std::move(result));
        }
        ready_.notify_one();
    }

    // The next result, or nothing when the deadline passed first.
    std::optional<WorkerResult> waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [this] { return !results_.empty(); })) {
            return std::nullopt;
        }
        WorkerResult result = std::move(results_.front());
        results_.pop_front();
        return result;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<WorkerResult> results_;
};

}  // namespace quillmap
