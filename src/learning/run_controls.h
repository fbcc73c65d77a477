#pragma once

#include <string>

#include "learning/learning_run.h"

namespace quillmap {

// What the "Computation" dialog shows of a learning run: its caption, the status label, which
// buttons may be pressed and whether the timer that re-enables Cancel is running. It follows
// the run through the calls below, made after the run's own Start, Cancel and results; the
// run's scheduling never depends on it.
class RunControls {
  public:
    explicit RunControls(const LearningRun& run);

    const std::string& caption() const { return caption_; }
    const std::string& statusText() const { return statusText_; }
    bool startEnabled() const { return !run_.started() && !run_.closed(); }
    bool cancelEnabled() const { return cancelEnabled_; }
    bool cancelTimerActive() const { return cancelTimerActive_; }

    // After the run's Start: a started run shows Phase I, disables Cancel until the first tick
    // of the cancel timer and starts that timer.
    void afterStart();
    // After the run's Cancel: a run that now waits for its jobs says so, keeps Cancel disabled
    // and stops the cancel timer.
    void afterCancel();
    // Timer 1: Cancel is enabled exactly when every prior setting has a started job and no stop
    // is pending.
    void onCancelTimer();
    // After results: the caption follows the phase; a closed run takes every control away.
    void refresh();

  private:
    const LearningRun& run_;
    std::string caption_;
    std::string statusText_;
    bool cancelEnabled_ = true;
    bool cancelTimerActive_ = false;
};

}  // namespace quillmap
