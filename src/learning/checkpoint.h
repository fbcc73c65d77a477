#pragma once

#include <filesystem>
#include <map>
#include <vector>

#include "learning/prior_record.h"
#include "model/bayes_net.h"

namespace quillmap {

// What a checkpoint writes from: the run's folder, base network, priors in run order, their
// records and the percentage threshold.
struct CheckpointInput {
    const std::filesystem::path& run;
    const CanvasNet& baseNet;
    const std::vector<PriorSetting>& priors;
    const std::map<PriorSetting, PriorRecord>& records;
    int percentage;
};

// The periodic checkpoint of a greedy learning run: a status line in "~bothgood.txt", every
// changed, tested and candidate network saved in its prior folder ("~change", "~tested" and
// "~climb" p "_" i) with "~tracking.txt", the networks that
// pass every prior's cutoff listed in "~bothgood.txt" and saved as "~bothgood_" i, and the
// same listing for each percentage level while some network passes it. Each file is replaced
// in one rename; files of the previous checkpoint that are not rewritten are removed after the
// new ones are in place, so the folders never lack a checkpoint's networks.
void writeCheckpoint(const CheckpointInput& input);

// Only the prior folders: the network files and "~tracking.txt" of every prior.
void writePriorFolders(const CheckpointInput& input);

}  // namespace quillmap
