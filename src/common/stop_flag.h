#pragma once

#include <atomic>

namespace quillmap {

// Abort level that no stop request reaches: every caller but a learning worker uses it.
inline constexpr unsigned kNeverAbort = 4294967295u;
// Abort level of the stoppable steps of learning workers.
inline constexpr unsigned kWorkerAbort = 1u;

// The stop request of a learning run: 0 run, 1 stop requested. Written by the run's
// controller, read by its workers and by the EM runs inside them.
class StopFlag {
  public:
    void requestStop() { level_.store(1, std::memory_order_relaxed); }
    void reset() { level_.store(0, std::memory_order_relaxed); }
    unsigned level() const { return level_.load(std::memory_order_relaxed); }
    // A long operation stops once the level has reached its abort level.
    bool reached(unsigned abortLevel) const { return level() >= abortLevel; }

  private:
    std::atomic<unsigned> level_{0};
};

// The flag of every caller that is never stopped; nobody can request a stop on it.
const StopFlag& neverStops();

}  // namespace quillmap
