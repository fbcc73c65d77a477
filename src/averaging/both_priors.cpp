/*
 * Selects the structures that score well under both prior 0 and prior 5 and writes them out as
 * network files with a summary. Collection reads two folders in turn, drops repeated edge sets,
 * fills in missing scores from data and tracks the best score of each set under each prior. Only
 * when all files are read are those best values final, so the region test runs as a second pass.
 * The first network accepted becomes the reference: later files must match its nodes, and it is
 * the network on which structures are re-estimated and from which they are written.
 */
#include "averaging/both_priors.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "averaging/file_choosers.h"
#include "averaging/node_definition.h"
#include "averaging/top_networks.h"
#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/user_error.h"
#include "inference/em.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

constexpr const char* kRelocateData = "RE-locate database file";

struct PriorFolder {
    const char* name;
    const char* noFiles;
};

// The index is significant: collectBothPriors puts networks from entry 0 into set A and those from
// entry 1 into set B.
constexpr PriorFolder kFolders[] = {
    {"~prior=0", "Directory ~prior=1 does not have network files (.~change*.bn or ~tested*.bn)"},
    {"~prior=5", "Directory ~prior=5 does not have network files (.~change*.bn or ~tested*.bn)"},
};

// The order of the result matters to collectBothPriors: the first readable file supplies the
// reference, and of two files with the same edges the earlier one is kept.
std::vector<std::filesystem::path> learnedNetworks(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files = listFiles(folder, "~change", ".bn");
    const std::vector<std::filesystem::path> tested = listFiles(folder, "~tested", ".bn");
    files.insert(files.end(), tested.begin(), tested.end());
    return files;
}

// The score of entry under prior on the reference's data.
double scoreOnData(CanvasNet& reference, const StoredNetwork& entry, PriorSetting prior) {
    // This works on the reference itself, so afterwards it holds this entry's structure and this
    // prior. The score is invalidated again after setPrior so that re-estimation does not start
    // with a score from before the change.
    applyStoredNetwork(reference, entry);
    reference.invalidateScore();
    reference.setPrior(prior);
    reference.invalidateScore();
    reestimate(reference);
    return reference.currentScore;
}

// Binds data to the reference: the given file first, then whatever the user picks until one
// loads. False when the user gives none.
bool obtainData(CanvasNet& reference, Prompter& prompter, std::filesystem::path& dataFile) {
    for (;;) {
        // The caller's path is consumed here, so a proposed file is tried once over the whole run
        // and each later pass asks the user. The explicit clear is needed because a moved-from
        // path has an unspecified value.
        std::filesystem::path path = std::move(dataFile);
        dataFile.clear();
        if (path.empty()) {
            path = chooseTextFile(prompter, "Open Database File");
        }
        if (path.empty()) {
            prompter.message(Severity::Error, kRelocateData);
            return false;
        }
        if (loadDataFile(reference, path, prompter, false)) {
            return true;
        }
        prompter.message(Severity::Error, kRelocateData);
    }
}

// One network file of a learning run, with the Abort/Retry/Ignore of each problem. Null with
// ignore set when the file is skipped; null without it when the user aborted.
std::unique_ptr<CanvasNet> readLearned(const std::filesystem::path& file, const std::string& shown,
                                       const CanvasNet* reference, Prompter& prompter,
                                       bool& ignore) {
    for (;;) {
        std::unique_ptr<CanvasNet> net;
        std::string problem;
        if (!std::ifstream(file, std::ios::binary).is_open()) {
            problem = "Can't open file " + shown;
        } else {
            try {
                net = readNetworkFile(file);
            } catch (const UserError& error) {
                problem = shown + " : " + error.what();
            }
        }
        // While there is no reference, the first network passes with whatever nodes it has and so
        // fixes the node set for the rest.
        if (net && reference != nullptr &&
            (reference->nodeCount() != net->nodeCount() || !coversNodes(*reference, *net))) {
            problem = "The network in " + shown +
                      " has different nodes comparing to the imported networks";
            net.reset();
        }
        if (problem.empty()) {
            return net;
        }
        const Answer answer = prompter.ask(QuestionKind::AbortRetryIgnore, problem);
        if (answer == Answer::Retry) {
            continue;
        }
        // Any answer other than Ignore leaves the flag false, which the caller takes as an abort
        // of the whole collection.
        ignore = answer == Answer::Ignore;
        return nullptr;
    }
}

}  // namespace

bool bothGoodRegion(double a, double b, double c, double d, double e, double f, double g) {
    // Capping keeps c and d at least 2 below the corner, so each wedge starts some way below it
    // even when the two sets' best scores are close or reversed.
    c = std::min(c, a - 2);
    d = std::min(d, b - 2);
    if (f > b || c > a || e > a || d > b) {
        return false;
    }
    if ((e - a) * (e - a) + (f - b) * (f - b) > g) {
        return false;
    }
    // A quarter turn, pi / 2, is therefore 20 score units. Beyond it tan turns negative and would
    // let far points back in, hence the separate limit on t1 and t2 below.
    const double k = 40.0 / std::numbers::pi;
    const double t1 = (c - e) / k;
    // With a = b = -100, c = d = -110 and g = 200, the point (-112, -101) passes the circle at
    // 145. Here t1 = 2 / 12.73 = 0.157, and its tangent 0.158 exceeds 1 / 12.73 = 0.079, so it is
    // rejected. At (-112, -103) the bound is 0.236 and the point is accepted.
    if (t1 > 0 && (t1 > std::numbers::pi / 2 || std::tan(t1) > (b - f) / k)) {
        return false;
    }
    const double t2 = (d - f) / k;
    if (t2 > 0 && (t2 > std::numbers::pi / 2 || std::tan(t2) > (a - e) / k)) {
        return false;
    }
    return true;
}

bool collectBothPriors(const std::filesystem::path& learnFolder,
                       const std::filesystem::path& traceFolder, Prompter& prompter,
                       BothPriorSets& sets, const std::filesystem::path& dataFile) {
    std::vector<std::filesystem::path> files[2];
    // Both folders are listed before anything is read or reset, so an empty one ends the call with
    // sets and the trace file untouched. A later false can leave sets partly filled.
    for (int s = 0; s < 2; ++s) {
        files[s] = learnedNetworks(learnFolder / kFolders[s].name);
        if (files[s].empty()) {
            prompter.message(Severity::Error, kFolders[s].noFiles);
            return false;
        }
    }
    sets = BothPriorSets();
    std::filesystem::path data = dataFile;
    std::ofstream trace(traceFolder / "~trace.txt", std::ios::binary | std::ios::trunc);
    // Borrowed pointers to entries owned by sets.a and sets.b. Moving a unique_ptr does not move
    // its object, and entries are destroyed only after the reading loops, so these stay valid
    // while they are used.
    std::vector<const StoredNetwork*> seen;

    for (int s = 0; s < 2; ++s) {
        for (const std::filesystem::path& file : files[s]) {
            const std::string name = file.filename().string();
            const std::string shown = folderText(learnFolder) + kFolders[s].name + "/" + name;
            bool ignore = false;
            std::unique_ptr<CanvasNet> net =
                readLearned(file, shown, sets.reference.get(), prompter, ignore);
            if (!net) {
                if (ignore) {
                    continue;
                }
                return false;
            }
            // The entry is taken before net may become the reference, because the move empties net
            // and later scoring changes the reference's structure.
            auto entry = std::make_unique<StoredNetwork>(StoredNetwork::fromNetwork(*net));
            if (!sets.reference) {
                sets.reference = std::move(net);
            }
            // The list spans both folders, so a structure found under both priors stays in set A
            // and the copy in the second folder counts as repeated.
            const bool repeated = std::any_of(seen.begin(), seen.end(), [&](const auto* other) {
                return other->sameEdges(*entry);
            });
            double s0 = kUnsetScore;
            double s5 = kUnsetScore;
            if (!repeated) {
                s0 = entry->scoreFor(0);
                s5 = entry->scoreFor(5);
                // The user is asked only when a score is missing and no data is loaded yet; once
                // loaded, the data serves the remaining files too.
                if ((!isScoreSet(s0) || !isScoreSet(s5)) &&
                    sets.reference->dataState != DataState::Loaded &&
                    !obtainData(*sets.reference, prompter, data)) {
                    return false;
                }
                if (!isScoreSet(s0)) {
                    s0 = scoreOnData(*sets.reference, *entry, 0);
                }
                if (!isScoreSet(s5)) {
                    s5 = scoreOnData(*sets.reference, *entry, 5);
                }
                seen.push_back(entry.get());
                if (s == 0) {
                    sets.bestA0 = std::max(sets.bestA0, s0);
                    sets.bestA5 = std::max(sets.bestA5, s5);
                    sets.namesA.push_back(name);
                    sets.a.push_back(std::move(entry));
                } else {
                    sets.bestB5 = std::max(sets.bestB5, s5);
                    sets.bestB0 = std::max(sets.bestB0, s0);
                    sets.namesB.push_back(name);
                    sets.b.push_back(std::move(entry));
                }
            }
            if (trace.is_open()) {
                // A repeated structure is written with both scores still unset. Flushing per file
                // shows how far the run has got while later structures are being scored.
                trace << name << ' ' << formatGeneral(s0) << " prior=0 " << formatGeneral(s5)
                      << " prior=5 " << (repeated ? " found" : "") << '\n'
                      << std::flush;
            }
        }
    }
    trace.close();

    // The caps must come before u, the squared distance from the corner of best scores to the
    // capped point. With bestA0 = -100, bestB0 = -103, bestB5 = -90 and bestA5 = -94, u is 9 + 16
    // = 25, a radius of 5. The caps keep u at 8 or more.
    sets.bestA5 = std::min(sets.bestA5, sets.bestB5 - 2);
    sets.bestB0 = std::min(sets.bestB0, sets.bestA0 - 2);
    const double u = (sets.bestA0 - sets.bestB0) * (sets.bestA0 - sets.bestB0) +
                     (sets.bestB5 - sets.bestA5) * (sets.bestB5 - sets.bestA5);
    for (std::unique_ptr<StoredNetwork>& x : sets.a) {
        if (!bothGoodRegion(sets.bestB5, sets.bestA0, sets.bestA5, sets.bestB0, x->scoreFor(5),
                            x->scoreFor(0), u)) {
            // The slot is emptied rather than erased so that indexes keep matching namesA, which
            // bothParameters relies on when it reports dropped structures.
            x.reset();
        }
    }
    // The axes are swapped compared with set A, but the corner, circle and wedges are the same, so
    // both sets are judged by one region.
    for (std::unique_ptr<StoredNetwork>& x : sets.b) {
        if (!bothGoodRegion(sets.bestA0, sets.bestB5, sets.bestB0, sets.bestA5, x->scoreFor(0),
                            x->scoreFor(5), u)) {
            x.reset();
        }
    }
    return true;
}

bool canRunBothParameters(const AveragedDocument& document) {
    return document.reference() == nullptr && document.selectedPrior() == kPriorUnset;
}

bool bothParameters(AveragedDocument& document, const std::filesystem::path& learnFolder,
                    const std::filesystem::path& outFolder, const std::filesystem::path& dataFile) {
    if (!canRunBothParameters(document)) {
        return false;
    }
    Prompter& prompter = document.prompter();
    BothPriorSets sets;
    if (!collectBothPriors(learnFolder, learnFolder, prompter, sets, dataFile)) {
        return false;
    }
    // The members are references into sets, so this table must not outlive it.
    struct Set {
        const std::vector<std::unique_ptr<StoredNetwork>>& entries;
        const std::vector<std::string>& names;
        const char* kept;
        const char* dropped;
    };
    const Set both[] = {{sets.a, sets.namesA, " prior=0 1 ", " deleted deleted prior=1 0"},
                        {sets.b, sets.namesB, " prior=5 1 ", " deleted deleted prior=5 0"}};
    std::string summary;
    // Numbering runs on across both sets, so files from set B continue after those of set A
    // instead of overwriting them.
    std::size_t k = 0;
    for (const Set& set : both) {
        for (std::size_t i = 0; i < set.entries.size(); ++i) {
            summary += set.names[i];
            const StoredNetwork* entry = set.entries[i].get();
            if (entry == nullptr) {
                summary += set.dropped;
                summary += '\n';
                continue;
            }
            summary += ' ';
            // The score under prior 5 comes first here, the reverse of the trace. A kept line
            // reads like "x.bn -94 -100 prior=0 1 bothgood1".
            appendGeneral(summary, entry->scoreFor(5));
            summary += ' ';
            appendGeneral(summary, entry->scoreFor(0));
            summary += set.kept;
            ++k;
            // The reference exists whenever there is an entry to write. A failure here returns
            // before the summary is written, while network files already written stay in the
            // folder.
            if (!writeStoredNetwork(*sets.reference, *entry,
                                    outFolder / ("~bothgood_" + std::to_string(k)), prompter)) {
                return false;
            }
            summary += "bothgood" + std::to_string(k) + '\n';
        }
    }
    const std::filesystem::path summaryPath = outFolder / "~bothgood.txt";
    if (!writeFileAtomically(summaryPath, [&summary](std::ostream& out) { out << summary; })) {
        prompter.message(Severity::Error,
                         "Fail to Save: can not open file " + summaryPath.string());
        return false;
    }
    document.updateAllViews();
    return true;
}

}  // namespace quillmap
