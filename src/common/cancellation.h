#pragma once

#include <atomic>

namespace quillmap {

// A request to stop long work: raised by the work's owner (a learning run's controller, a
// progress dialog's Cancel, a signal), read by any thread doing the work. Work that is
// stopped this way leaves what it was working on as it was before.
class Cancellation {
  public:
    void request() { requested_.store(true, std::memory_order_relaxed); }
    void reset() { requested_.store(false, std::memory_order_relaxed); }
    bool requested() const { return requested_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> requested_{false};
};

// The token of every caller whose work must run to its end; nobody can raise it.
const Cancellation& neverCancelled();

}  // namespace quillmap
