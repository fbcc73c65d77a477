#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "learning/search_job.h"

namespace quillmap {

// Carries worker results to the controller's thread. Workers only push; the controller waits
// for the next result or until a deadline, so it can also run its timers, or (a window, whose
// thread must not block) is told of each push and takes the results when it gets to them.
class ResultChannel {
  public:
    using Notify = std::function<void()>;

    // Called by the pushing thread after each push, outside the lock. Set it before any
    // producer starts; it must be safe to call from any thread.
    void setNotify(Notify notify) { notify_ = std::move(notify); }

    void push(WorkerResult result) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(std::move(result));
        }
        ready_.notify_one();
        if (notify_) {
            notify_();
        }
    }

    // The next result if one is waiting.
    std::optional<WorkerResult> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (results_.empty()) {
            return std::nullopt;
        }
        WorkerResult result = std::move(results_.front());
        results_.pop_front();
        return result;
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
    Notify notify_;
};

}  // namespace quillmap
