#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "learning/learning_run.h"
#include "learning/run_controls.h"
#include "run_fixtures.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap::testing {

// A run on the tiny network whose jobs stay with the test until it answers them; its controls
// follow it as the dialog makes them. Its launcher says it has the given number of slots.
struct FakeRun {
    explicit FakeRun(RunMode mode = RunMode::GreedyLearning, LearningSettings settings = {},
                     std::size_t slots = 1)
        : launcher(slots) {
        run = std::make_unique<LearningRun>(tiny.net, mode, prompter, launcher, settings);
        controls = std::make_unique<RunControls>(*run);
    }
    StartOutcome start(const std::string& typed = "10") {
        const StartOutcome outcome = run->start({typed, false, std::nullopt, dir.path()});
        controls->afterStart();
        return outcome;
    }
    void cancel() {
        run->cancel();
        controls->afterCancel();
    }
    std::unique_ptr<SearchJob> job(std::size_t i) {
        EXPECT_LT(i, launcher.jobs.size());
        EXPECT_TRUE(launcher.jobs[i]) << "job " << i << " answered twice";
        return std::move(launcher.jobs[i]);
    }
    void answer(std::size_t i, std::vector<StoredNetwork> kept, std::vector<double> trace = {}) {
        run->onResult(finished(job(i), std::move(kept), std::move(trace)));
        controls->refresh();
    }
    std::string file(const std::filesystem::path& name) const {
        return readFile(dir.path() / name);
    }

    TempDir dir;
    RecordingPrompter prompter;
    KeepingLauncher launcher;
    TinyNetwork tiny;
    std::unique_ptr<LearningRun> run;
    std::unique_ptr<RunControls> controls;
};

}  // namespace quillmap::testing
