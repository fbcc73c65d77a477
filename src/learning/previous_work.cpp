/*
 * Loads the networks an earlier run saved, one prior folder at a time, and sorts them into lists
 * by file name while tracking the best score per prior. Each file must parse and match the nodes
 * of the base network. Results gather in a local object, so a failure returns nothing and no
 * partial import escapes.
 */
#include "learning/previous_work.h"

#include <algorithm>
#include <system_error>

#include "common/user_error.h"
#include "learning/progress_files.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

bool isNetworkFile(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::string extension = entry.path().extension().string();
    // Setting bit 0x20 lowers ASCII capitals and leaves the dot alone, so ".BN" also matches.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c | 0x20); });
    std::error_code error;
    return entry.is_regular_file(error) && name.size() > 1 && name.front() == '~' &&
           extension == ".bn";
}

bool sameNodes(const BayesNet& a, const BayesNet& b) {
    // With equal counts and unique ids, finding each node of a in b is enough to prove the sets
    // equal, whatever their order.
    if (a.nodeCount() != b.nodeCount()) {
        return false;
    }
    for (const BnNode* node : a.bnNodes()) {
        const BnNode* other = b.findBnNode(node->id());
        if (other == nullptr || other->name != node->name) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<PreviousWork> importPreviousWork(const std::filesystem::path& folder,
                                               const BayesNet& base,
                                               const std::vector<PriorSetting>& priors,
                                               std::string& error) {
    PreviousWork work;
    for (PriorSetting prior : priors) {
        std::vector<std::filesystem::path> files;
        std::error_code listing;
        // A prior without a folder sets the error code instead of throwing; the loop then never
        // runs and that prior gets empty lists.
        for (std::filesystem::directory_iterator
                 it(progress_files::priorFolder(folder, prior), listing),
             end;
             !listing && it != end; it.increment(listing)) {
            if (isNetworkFile(*it)) {
                files.push_back(it->path());
            }
        }
        // Directory order is unspecified; sorting makes the import order repeatable.
        std::sort(files.begin(), files.end());
        PreviousWork::Lists& lists = work.byPrior[prior];
        for (const std::filesystem::path& file : files) {
            std::unique_ptr<CanvasNet> net;
            try {
                net = readNetworkFile(file);
            } catch (const UserError& failure) {
                error = std::string(failure.what()) + "\n" + file.string();
                return std::nullopt;
            }
            if (!sameNodes(base, *net)) {
                error = "Fail to import, networks are not the same";
                return std::nullopt;
            }
            StoredNetwork network = StoredNetwork::fromNetwork(*net);
            ++work.networkCount;
            // A network may carry scores for several priors, so best can gain entries beyond the
            // folder's own prior.
            for (const ScoreCache::Entry& entry : network.scores()) {
                const auto best = work.best.find(entry.prior);
                if (best == work.best.end() || entry.score > best->second) {
                    work.best[entry.prior] = entry.score;
                }
            }
            // Takes the five characters after the tilde: "~change12.bn" gives "chang".
            // isNetworkFile guarantees at least two characters, so substr cannot throw. Unlike the
            // extension, this match is case-sensitive.
            const std::string kind = file.filename().string().substr(1, 5);
            if (kind == "chang") {
                lists.changed.push_back(std::move(network));
            } else if (kind == "teste") {
                lists.tested.push_back(std::move(network));
            } else if (kind == "climb") {
                lists.candidates.push_back(std::move(network));
            }
        }
    }
    return work;
}

}  // namespace quillmap
