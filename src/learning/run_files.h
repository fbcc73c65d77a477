#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/prompter.h"
#include "learning/search_limits.h"
#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// The two kinds of learning run; the numbers are the run's mode values.
enum class RunMode : std::int32_t { GreedyLearning = 0, Randomization = 2 };

// The files of a learning run's output folder that the run controller writes (the workers
// write their own lines through learning/progress_files.h). Every text file is opened, written
// and closed around each write; a file or folder that cannot be written is skipped silently.
namespace runfiles {

// Percentage levels of the both-good folders: percentage, percentage - 2, ... while positive.
std::vector<int> levels(int percentage);
std::filesystem::path levelFolder(const std::filesystem::path& run, int level);
std::filesystem::path trackingFile(const std::filesystem::path& run, PriorSetting prior);

// The folders and files of a new run: a prior folder per prior setting (asking before emptying
// one that exists), the level folders of a greedy run (emptied without asking), the progress
// files truncated and their headers written.
void prepareOutputFolder(const std::filesystem::path& run, RunMode mode,
                         const std::vector<PriorSetting>& priors, int percentage,
                         Prompter& prompter);

// "~run.txt": what a run needs to be repeated, one "name<TAB>value" line each: the run seed
// (every job's seed derives from it), the re-estimation policy, the parent limit ("unlimited"
// when none) and the family cell cap in force for data of `cases` cases; then, only when the
// greedy jobs orient first, "orient-first<TAB>yes" (a run without it writes the file as before).
std::filesystem::path runSettingsFile(const std::filesystem::path& run);
void writeRunSettings(const std::filesystem::path& run, std::uint64_t seed,
                      std::string_view reestimation, const SearchLimits& limits,
                      std::uint64_t cases, bool orientFirst);

// The four header lines of "~bothgood.txt".
std::string bothGoodHeader(double fraction);

// Controller lines of the progress files; count is the job count after the new job.
void appendSearchHeader(const std::filesystem::path& run, PriorSetting prior, unsigned count);
void appendChangeHeader(const std::filesystem::path& run, PriorSetting prior, unsigned count);
void appendDebugLine(const std::filesystem::path& run, PriorSetting prior, std::size_t candidates,
                     std::size_t changed);

// Writes the structure installed on a copy of base to pathWithoutExtension + ".bn", replacing
// any previous file in one rename. False when it cannot be saved.
bool saveStructure(const CanvasNet& base, const StoredNetwork& structure,
                   const std::filesystem::path& pathWithoutExtension);

// Randomization result number of prior: its network file and its line in the random file.
void recordRandomNetwork(const std::filesystem::path& run, const CanvasNet& base,
                         PriorSetting prior, unsigned number, const StoredNetwork& structure);

// Removes everything inside folder (files and subfolders); the folder stays.
void removeContents(const std::filesystem::path& folder);

}  // namespace runfiles

}  // namespace quillmap
