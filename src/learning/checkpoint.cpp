/*
 * Writes a run's progress to disk from its per-prior records. A full checkpoint adds a status
 * line, then writes each prior's folder, collecting on the way the networks that pass every
 * cutoff; that list is sorted, listed at the top and then narrowed in place from one percentage
 * level to the next. In each folder the new files are written first and their names collected, and
 * only then are entries outside that set removed.
 */
#include "learning/checkpoint.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>

#include "common/atomic_file.h"
#include "learning/network_list.h"
#include "learning/progress_files.h"
#include "learning/run_files.h"

namespace quillmap {

namespace {

using progress_files::number;

double fractionOf(int percentage) {
    return percentage * 0.01;
}

// Setting bit 0x20 turns ASCII capitals into small letters and leaves the dot (0x2E) as it is, so
// ".BN" and ".Bn" match too.
bool hasExtensionBn(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c | 0x20); });
    return extension == ".bn";
}

// An entry whose type cannot be read counts as not a folder, since the error overload returns
// false instead of throwing.
bool isFolder(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error);
}

// Removes the entries of folder that are not in kept and that remove selects.
template <typename Select>
void removeStale(const std::filesystem::path& folder, const std::set<std::string>& kept,
                 Select remove) {
    std::error_code error;
    // The paths are gathered before anything is deleted, because it is unspecified whether a
    // directory iterator sees changes made while it runs. A folder that cannot be opened yields no
    // paths, and a failed removal does not stop the remaining ones.
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (kept.count(name) == 0 && remove(*it)) {
            stale.push_back(it->path());
        }
    }
    for (const std::filesystem::path& path : stale) {
        std::filesystem::remove_all(path, error);
    }
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    writeFileAtomically(file, [&](std::ostream& out) { out << text; });
}

// Saves the networks of one prior's folder and returns its tracking text; the networks that
// pass every cutoff go to bothGood.
class PriorFolderWriter {
  public:
    explicit PriorFolderWriter(const CheckpointInput& input) : input_(input) {}

    void write(PriorSetting prior, std::vector<StoredNetwork>* bothGood) {
        const PriorRecord& record = input_.records.at(prior);
        const std::filesystem::path folder = progress_files::priorFolder(input_.run, prior);
        std::set<std::string> saved;
        std::string tracking;
        const auto writeList = [&](const NetworkList& list, const char* stem,
                                   std::vector<StoredNetwork>* passing) {
            std::size_t i = 0;
            for (const StoredNetwork& network : list) {
                // Numbering restarts at 0 for each list and the stem keeps the names apart: for
                // prior 3 the first names are "~change3_0", "~tested3_0" and "~climb3_0".
                const std::string name = stem + std::to_string(prior) + "_" + std::to_string(i++);
                if (runfiles::saveStructure(input_.baseNet, network, folder / name)) {
                    saved.insert(name + ".bn");
                }
                const bool passes = trackingLine(name, network, tracking);
                if (passes && passing != nullptr) {
                    passing->push_back(network);
                }
            }
        };
        writeList(record.changed, "~change", bothGood);
        writeList(record.tested, "~tested", bothGood);
        // The greedy results still waiting to be explored: a run stopped before its local
        // changes began would otherwise leave nothing behind, and continuing reads them back as
        // candidates. They are not local-change results, so they stay out of the both-good list.
        writeList(record.candidates, "~climb", nullptr);
        writeText(runfiles::trackingFile(input_.run, prior), tracking);
        // Only network files are candidates for removal, so the tracking file just written needs
        // no entry in the saved set.
        removeStale(folder, saved, [](const std::filesystem::directory_entry& entry) {
            return !isFolder(entry) && hasExtensionBn(entry.path());
        });
    }

  private:
    // Appends the network's tracking line; true when it passes the cutoff of every prior.
    bool trackingLine(const std::string& name, const StoredNetwork& network, std::string& out) {
        const double fraction = fractionOf(input_.percentage);
        bool passes = true;
        out += name + "\t";
        for (PriorSetting q : input_.priors) {
            const TopScores& top = input_.records.at(q).top;
            const double score = network.scoreFor(q);
            out += std::to_string(q) + "\t" + number(score) + "\t";
            const std::optional<std::size_t> rank = top.rank(fraction);
            // A prior without a rank, or with rank 0, sets no cutoff and cannot fail a network.
            // Otherwise the score at that rank is the lowest that passes: with a cut of -1200.5, a
            // score of -1200.5 passes and -1201 does not.
            if (rank && *rank != 0) {
                const double cut = top.scores()[*rank];
                if (score >= cut) {
                    out += "cutoff= " + std::to_string(*rank) + " " + number(cut);
                } else {
                    // The loop goes on after a failure so that the line still carries the score
                    // under every prior.
                    passes = false;
                }
            }
        }
        out += "\n";
        return passes;
    }

    const CheckpointInput& input_;
};

// The listing of the both-good networks into text; the first of equal structures is marked
// and saved as prefix + "~bothgood_" i. The names saved go to saved.
void writeListing(const CheckpointInput& input, const std::vector<StoredNetwork>& bothGood,
                  const std::filesystem::path& folder, std::string& text,
                  std::set<std::string>& saved) {
    // Earlier structures by fingerprint: a long run lists thousands, and comparing each with
    // every earlier one made the final checkpoint take minutes.
    std::unordered_multimap<std::uint64_t, std::size_t> earlier;
    for (std::size_t i = 0; i < bothGood.size(); ++i) {
        const StoredNetwork& network = bothGood[i];
        text += "bothgood_" + std::to_string(i) + "\t";
        for (PriorSetting q : input.priors) {
            text += std::to_string(q) + "\t" + number(network.scoreFor(q)) + "\t";
        }
        const std::uint64_t fingerprint = structureFingerprint(network);
        // The range is looked up before this network is entered, so it cannot match itself. A
        // shared fingerprint only narrows the search; sameEdges decides, so two different
        // structures with the same fingerprint both count as first.
        const auto [from, to] = earlier.equal_range(fingerprint);
        const bool first = std::none_of(from, to, [&](const auto& entry) {
            return bothGood[entry.second].sameEdges(network);
        });
        earlier.emplace(fingerprint, i);
        if (first) {
            text += "*";
            const std::string name = "~bothgood_" + std::to_string(i);
            if (runfiles::saveStructure(input.baseNet, network, folder / name)) {
                saved.insert(name + ".bn");
            }
        }
        text += "\n";
    }
}

bool isBothGoodNetwork(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    const std::string stem = "~bothgood_";
    if (isFolder(entry) || !hasExtensionBn(entry.path()) || name.rfind(stem, 0) != 0) {
        return false;
    }
    // The stem has no dot, so the extension lies wholly after it and the length cannot go below
    // zero. "~bothgood_12.bn" has 15 characters, less 10 for the stem and 3 for the extension,
    // which leaves "12"; a name with anything but digits there is not selected for removal.
    const std::string digits = name.substr(stem.size(), name.size() - stem.size() - 3);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                          [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The tracking lines still compare each network with all priors' cutoffs; only the collecting of
// passing networks is left out.
void writePriorFolders(const CheckpointInput& input) {
    PriorFolderWriter writer(input);
    for (PriorSetting prior : input.priors) {
        writer.write(prior, nullptr);
    }
}

void writeCheckpoint(const CheckpointInput& input) {
    const double fraction = fractionOf(input.percentage);
    const std::filesystem::path bothGoodFile = progress_files::bothGoodFile(input.run);

    // Status line: per prior its best score, cutoff rank and score, kept and dropped counts.
    std::string status;
    // Unlike in the tracking lines, a rank of 0 is printed here as well.
    for (PriorSetting q : input.priors) {
        const PriorRecord& record = input.records.at(q);
        status += std::to_string(q) + "\t" + number(record.best) + "\t";
        if (const std::optional<std::size_t> rank = record.top.rank(fraction)) {
            status += "cufoff=" + std::to_string(*rank) +
                      " score=" + number(record.top.scores()[*rank]) + "\t";
        }
        status +=
            std::to_string(record.top.size()) + " " + std::to_string(record.top.dropped()) + " ";
    }
    progress_files::append(bothGoodFile, status + "\n");

    std::vector<StoredNetwork> bothGood;
    PriorFolderWriter writer(input);
    for (PriorSetting prior : input.priors) {
        writer.write(prior, &bothGood);
    }
    // Must come before the listings: it fixes the numbers in the file names and which of several
    // equal structures comes first and gets saved.
    networks::sortByOwnScore(bothGood);

    std::string listing;
    std::set<std::string> savedAtTop;
    writeListing(input, bothGood, input.run, listing, savedAtTop);
    progress_files::append(bothGoodFile, listing);
    removeStale(input.run, savedAtTop, isBothGoodNetwork);

    bool descending = true;
    // The same list shrinks from level to level, so a network dropped at one level is out of all
    // later ones. Survivors keep their order but are numbered anew: those at 0, 3 and 4 become 0,
    // 1 and 2.
    for (int level : runfiles::levels(input.percentage)) {
        const std::filesystem::path folder = runfiles::levelFolder(input.run, level);
        std::set<std::string> saved;
        if (descending) {
            std::string header;
            for (PriorSetting q : input.priors) {
                const TopScores& top = input.records.at(q).top;
                if (const std::optional<std::size_t> rank = top.levelRank(level)) {
                    const double cut = top.scores()[*rank];
                    std::erase_if(bothGood, [&](const StoredNetwork& network) {
                        // Written as a negated >= so that a score that is not a number is dropped
                        // too; a plain < would keep it.
                        return !(network.scoreFor(q) >= cut);
                    });
                    header += "cufoff=" + std::to_string(*rank) + " score=" + number(cut) + "\t";
                }
            }
            // Once the list is empty, this and the later levels write nothing, and with an empty
            // saved set the cleanup below clears their folders.
            descending = !bothGood.empty();
            if (descending) {
                std::string text = header + "\n";
                writeListing(input, bothGood, folder, text, saved);
                if (writeFileAtomically(folder / "~bothgood.txt",
                                        [&](std::ostream& out) { out << text; })) {
                    saved.insert("~bothgood.txt");
                }
            }
        }
        // A level the descent did not reach holds nothing.
        removeStale(folder, saved, [](const std::filesystem::directory_entry&) { return true; });
    }
}

}  // namespace quillmap
