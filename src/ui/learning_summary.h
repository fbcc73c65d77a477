#pragma once

#include <QString>
#include <filesystem>
#include <vector>

#include "learning/learning_run.h"

class QWidget;

namespace quillmap {

// What a learning run left behind, told when its dialog closes.
struct LearningSummary {
    struct PerPrior {
        PriorSetting prior = 0;
        std::size_t kept = 0;  // network files in the prior's folder
        double best = 0;       // best score found; unset when none
    };
    std::filesystem::path folder;  // the output folder; empty when the run never started
    std::vector<PerPrior> priors;
};

// The summary of a run that has ended (or was stopped).
LearningSummary summarizeRun(const LearningRun& run);

// The summary as the user reads it: networks kept and best score per prior, and the folder.
QString summaryText(const LearningSummary& summary);

// Shows the summary with "Open Averaged Network" and "Close"; true for the first.
bool offerAveragedNetwork(QWidget* parent, const LearningSummary& summary);

// The prior setting whose networks "Open Averaged Network" averages.
inline constexpr PriorSetting kAveragedPrior = 5;

}  // namespace quillmap
