/*
 * Lays out a run's output folder and writes the controller's share of its files.
 * prepareOutputFolder comes first, since it empties folders and truncates the progress files to
 * which the append functions later add lines. Text goes through the progress_files helpers, while
 * networks are saved from a private copy of the base network, so the base is never changed. Folder
 * errors are collected in error codes and not reported.
 */
#include "learning/run_files.h"

#include <system_error>

#include "common/user_error.h"
#include "learning/progress_files.h"
#include "model/network_file.h"
#include "model/stored_network.h"

namespace quillmap::runfiles {

namespace {

// An empty run path is enough here, because only the last path component is kept for the question
// to the user.
std::string priorFolderName(PriorSetting prior) {
    return progress_files::priorFolder({}, prior).filename().string();
}

}  // namespace

// Counts down in steps of two: 5 gives 5, 3, 1 and 4 gives 4, 2. Zero or a negative percentage
// gives an empty list, hence no level folders.
std::vector<int> levels(int percentage) {
    std::vector<int> result;
    for (int level = percentage; level > 0; level -= 2) {
        result.push_back(level);
    }
    return result;
}

std::filesystem::path levelFolder(const std::filesystem::path& run, int level) {
    return run / std::to_string(level);
}

std::filesystem::path trackingFile(const std::filesystem::path& run, PriorSetting prior) {
    return progress_files::priorFolder(run, prior) / "~tracking.txt";
}

// Lists the entries first and deletes afterwards, so the directory is not changed while it is
// being iterated. A folder that cannot be opened yields no entries, and an entry that cannot be
// removed does not keep the others from being tried.
void removeContents(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    for (const std::filesystem::path& entry : entries) {
        std::filesystem::remove_all(entry, error);
    }
}

void prepareOutputFolder(const std::filesystem::path& run, RunMode mode,
                         const std::vector<PriorSetting>& priors, int percentage,
                         Prompter& prompter) {
    std::error_code error;
    for (PriorSetting prior : priors) {
        const std::filesystem::path folder = progress_files::priorFolder(run, prior);
        const bool existed = std::filesystem::is_directory(folder, error);
        if (!existed) {
            // Creates a single level only, so the run folder itself must already exist.
            std::filesystem::create_directory(folder, error);
        } else if (prompter.ask(QuestionKind::YesNo,
                                "The directory " + priorFolderName(prior) +
                                    " will be rewritten. Can the process delete those files?") ==
                   Answer::Yes) {
            // Any answer but Yes leaves the folder's contents in place; the progress files named
            // below are truncated either way.
            removeContents(folder);
        }
    }
    if (mode == RunMode::GreedyLearning) {
        for (int level : levels(percentage)) {
            const std::filesystem::path folder = levelFolder(run, level);
            if (std::filesystem::is_directory(folder, error)) {
                removeContents(folder);
            } else {
                std::filesystem::create_directory(folder, error);
            }
        }
        for (PriorSetting prior : priors) {
            progress_files::truncate(progress_files::climbFile(run, prior));
            // The same line form as appendSearchHeader writes, starting the count at zero before
            // any job exists.
            progress_files::append(progress_files::climbFile(run, prior),
                                   "counter_prior" + std::to_string(prior) + "_search=0\n");
            progress_files::truncate(progress_files::changeFile(run, prior));
        }
        progress_files::truncate(progress_files::bothGoodFile(run));
        // The header takes a fraction, so a percentage of 5 is passed as 0.05.
        progress_files::append(progress_files::bothGoodFile(run),
                               bothGoodHeader(percentage * 0.01));
    } else {
        for (PriorSetting prior : priors) {
            progress_files::truncate(progress_files::randomFile(run, prior));
        }
    }
    progress_files::truncate(progress_files::debugFile(run));
}

std::filesystem::path runSettingsFile(const std::filesystem::path& run) {
    return run / "~run.txt";
}

void writeRunSettings(const std::filesystem::path& run, std::uint64_t seed,
                      std::string_view reestimation, const SearchLimits& limits,
                      std::uint64_t cases, bool orientFirst) {
    const std::optional<std::uint32_t> maxParents = limits.maxParents;
    // Truncating first makes the file describe this run alone, since append would otherwise add to
    // an earlier run's settings.
    progress_files::truncate(runSettingsFile(run));
    progress_files::append(
        runSettingsFile(run),
        "seed\t" + std::to_string(seed) + "\nreestimate\t" + std::string(reestimation) +
            "\nmax-parents\t" +
            (maxParents ? std::to_string(*maxParents) : std::string("unlimited")) +
            "\nmax-family-cells\t" + std::to_string(limits.familyCellCap(cases)) + "\n" +
            (orientFirst ? "orient-first\tyes\n" : ""));
}

std::string bothGoodHeader(double fraction) {
    return "the following networks are high scoring in both prior parameter setting:\n"
           "rank cutoff:" +
           progress_files::number(fraction) + "\nnetworks stored are within " +
           progress_files::number(kKeepWindow) +
           " from its best score\n"
           "and converged on both apriors\n";
}

void appendSearchHeader(const std::filesystem::path& run, PriorSetting prior, unsigned count) {
    progress_files::append(
        progress_files::climbFile(run, prior),
        "counter_prior" + std::to_string(prior) + "_search=" + std::to_string(count) + "\n");
}

void appendChangeHeader(const std::filesystem::path& run, PriorSetting prior, unsigned count) {
    progress_files::append(
        progress_files::changeFile(run, prior),
        "counter_prior" + std::to_string(prior) + "_change=" + std::to_string(count) + "\n");
}

// One line of three numbers separated by spaces: prior 1 with 12 candidates, 3 of them changed,
// gives "1 12 3".
void appendDebugLine(const std::filesystem::path& run, PriorSetting prior, std::size_t candidates,
                     std::size_t changed) {
    progress_files::append(progress_files::debugFile(run), std::to_string(prior) + " " +
                                                               std::to_string(candidates) + " " +
                                                               std::to_string(changed) + "\n");
}

bool saveStructure(const CanvasNet& base, const StoredNetwork& structure,
                   const std::filesystem::path& pathWithoutExtension) {
    CanvasNet copy;
    // Works on a full canvas copy, so installing the structure leaves base as it was.
    if (!copy.canvasCopy(base)) {
        return false;
    }
    // The stored score is set under the copy's prior before the stored prior is installed:
    // start from the stored prior and no cached scores, so the base network's own scores
    // cannot stand in for the structure's.
    copy.invalidateAllScores();
    // Must come before applyStoredNetwork, which sets the stored score under whatever prior the
    // copy has at that moment.
    copy.setPrior(structure.prior());
    applyStoredNetwork(copy, structure);
    // A UserError becomes false, so callers see one kind of failure; other exceptions pass
    // through.
    try {
        return saveNetwork(copy, pathWithoutExtension);
    } catch (const UserError&) {
        return false;
    }
}

void recordRandomNetwork(const std::filesystem::path& run, const CanvasNet& base,
                         PriorSetting prior, unsigned number, const StoredNetwork& structure) {
    // Prior 1 and number 3 give "~random1_3", used both as the file name and as the first column
    // of the line, which ties the two together.
    const std::string name = "~random" + std::to_string(prior) + "_" + std::to_string(number);
    saveStructure(base, structure, progress_files::priorFolder(run, prior) / name);
    progress_files::append(progress_files::randomFile(run, prior),
                           name + "\t" + progress_files::number(structure.score()) + "\t" +
                               std::to_string(structure.edgeCount()) + "\n");
}

}  // namespace quillmap::runfiles
