#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// The networks of an earlier run's output folder, by prior setting and by the list their file
// name puts them in.
struct PreviousWork {
    struct Lists {
        std::vector<StoredNetwork> candidates;  // "~climb..." files
        std::vector<StoredNetwork> changed;     // "~change..." files
        std::vector<StoredNetwork> tested;      // "~tested..." files
    };
    std::map<PriorSetting, Lists> byPrior;
    // Every network read, whatever its name: the best score under each prior setting.
    std::map<PriorSetting, double> best;
    std::size_t networkCount = 0;
};

// Reads every "~*.bn" file of the folder "~prior=" p of folder, for each prior p, in name
// order. Nothing when a network does not have base's nodes (same ids and names) or a file
// cannot be read; error then holds the message for the user. All or nothing, so a failed
// import leaves the run as it was.
std::optional<PreviousWork> importPreviousWork(const std::filesystem::path& folder,
                                               const BayesNet& base,
                                               const std::vector<PriorSetting>& priors,
                                               std::string& error);

}  // namespace quillmap
