/*
 * Turns the state of a learning run into what a dialog displays, reading the run through a const
 * reference that must outlive this object. The calls made after a start or a cancel set the button
 * and timer flags and then go through refresh, which picks the caption from the run's phase.
 * Between them, timer ticks decide whether Cancel comes back.
 */
#include "learning/run_controls.h"

#include <algorithm>

namespace quillmap {

namespace {

constexpr const char* kGreedyCaption = "Set the threshold for high-scoring networks ... ";
constexpr const char* kRandomizationCaption = "Randomization";
constexpr const char* kPhaseOneCaption = "Learning Phase I - greedy search";
constexpr const char* kPhaseTwoCaption = "Phase II - Local Changes";
constexpr const char* kFinishingText = "Please wait, the process is finishing up ...";

}  // namespace

RunControls::RunControls(const LearningRun& run) : run_(run) {
    refresh();
}

void RunControls::afterStart() {
    // The test of cancelTimerActive_ keeps a repeated call from disabling Cancel again while the
    // timer already runs.
    if (run_.started() && !cancelTimerActive_ && !run_.closed()) {
        cancelEnabled_ = false;
        cancelTimerActive_ = true;
    }
    refresh();
}

void RunControls::afterCancel() {
    if (run_.stopping()) {
        cancelEnabled_ = false;
        statusText_ = kFinishingText;
        cancelTimerActive_ = false;
    }
    refresh();
}

void RunControls::onCancelTimer() {
    if (!cancelTimerActive_) {
        return;
    }
    const std::vector<PriorSetting>& priors = run_.priors();
    // Recomputed on each tick, so Cancel can also go back to disabled. With no priors all_of is
    // true and only a pending stop disables it.
    cancelEnabled_ = !run_.stopping() && std::all_of(priors.begin(), priors.end(), [&](PriorSetting p) {
        return run_.record(p).searchCount > 0;
    });
}

void RunControls::refresh() {
    switch (run_.phase()) {
    case RunPhase::Waiting:
        caption_ = run_.mode() == RunMode::GreedyLearning ? kGreedyCaption : kRandomizationCaption;
        break;
    case RunPhase::PhaseOne:
        // Both modes: a randomization run has no phase of its own.
        caption_ = kPhaseOneCaption;
        break;
    case RunPhase::PhaseTwo:
        caption_ = kPhaseTwoCaption;
        break;
    // The caption is left as the last phase set it.
    case RunPhase::Closed:
        cancelEnabled_ = false;
        cancelTimerActive_ = false;
        break;
    }
}

}  // namespace quillmap
