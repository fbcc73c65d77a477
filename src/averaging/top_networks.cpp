/*
 * Writes stored networks to disk as separate files, as one averaged file or as a random sample.
 * The commands take a list of pointers from the store in ascending score order, so a selection by
 * range is a tail of that list, found by firstWithin. Separate files go through
 * writeStoredNetwork, which overwrites the reference's structure each time. The store must not
 * change while a list is in use, since the list only points at its entries.
 */
#include "averaging/top_networks.h"

#include <cfloat>
#include <fstream>
#include <string>
#include <vector>

#include "averaging/averaged_network.h"
#include "averaging/matrix_file.h"
#include "common/number_format.h"
#include "common/random.h"
#include "common/user_error.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

constexpr const char* kNoSummary =
    "can not open ~sortbest.txt for write, the summary file will not be created";
constexpr const char* kNoReference = "There is no reference network to write the networks with";
constexpr const char* kUnexpectedFailure = "Unexpected failure";

std::string cannotSave(const std::filesystem::path& path) {
    return "Fail to Save: can not open file " + path.string();
}

// The first position whose score reaches the floor; the size when none does.
std::size_t firstWithin(const std::vector<const StoredNetwork*>& ascending, double floor) {
    std::size_t i = 0;
    // The negated comparison also steps over a NaN score. With a best score of -100 and a range of
    // 2 the floor is -102, so the scores -105, -102, -100 give position 1.
    while (i < ascending.size() && !(ascending[i]->score() >= floor)) {
        ++i;
    }
    return i;
}

bool haveReference(AveragedDocument& document) {
    if (document.reference() == nullptr) {
        document.prompter().message(Severity::Error, kNoReference);
        return false;
    }
    return true;
}

}  // namespace

bool canWriteStoredNetworks(const AveragedDocument& document) {
    return !document.store().empty() && document.reference() != nullptr;
}

bool writeStoredNetwork(CanvasNet& reference, const StoredNetwork& entry,
                        const std::filesystem::path& pathWithoutExtension, Prompter& prompter) {
    // The reference keeps this structure even when the save below fails.
    applyStoredNetwork(reference, entry);
    bool saved = false;
    try {
        saved = saveNetwork(reference, pathWithoutExtension);
    } catch (const UserError&) {
        saved = false;
    }
    if (!saved) {
        std::filesystem::path file = pathWithoutExtension;
        // Appends to the file name itself, so ~best3 becomes ~best3.bn, where the / operator would
        // add a path component.
        file += ".bn";
        prompter.message(Severity::Error, cannotSave(file));
    }
    return saved;
}

bool saveTopNetworks(AveragedDocument& document, const std::filesystem::path& folder,
                     double range) {
    if (!haveReference(document)) {
        return false;
    }
    CanvasNet& reference = *document.reference();
    // With a finite best score the floor then falls to about -DBL_MAX, which finite scores reach.
    if (document.selectedPrior() == kPriorUnset) {
        range = DBL_MAX;
    }
    const std::vector<const StoredNetwork*> list = document.store().ascending();
    std::ofstream summary(folder / "~sortbest.txt", std::ios::binary | std::ios::trunc);
    if (!summary.is_open()) {
        document.prompter().message(Severity::Warning, kNoSummary);
    }
    const std::size_t first = firstWithin(list, document.bestScore() - range);
    bool written = true;
    for (std::size_t i = first; i < list.size() && written; ++i) {
        // With ten stored networks and first at 7, positions 7 to 9 become 1 to 3.
        const std::size_t k = i - first + 1;
        written = writeStoredNetwork(reference, *list[i], folder / ("~best" + std::to_string(k)),
                                     document.prompter());
        if (written && summary.is_open()) {
            std::string line = formatGeneral(list[i]->score());
            line += '\t';
            line += std::to_string(k);
            line += '\t';
            for (const ScoreCache::Entry& pair : list[i]->scores()) {
                line += std::to_string(pair.prior);
                line += '\t';
                appendGeneral(line, pair.score);
                line += '\t';
            }
            line += '\n';
            summary << line;
        }
    }
    // Reached after a failed write too, so the prior does not depend on the entry installed last.
    reference.setPrior(document.selectedPrior());
    return written;
}

bool saveTopNetworksAsAveraged(AveragedDocument& document, const std::filesystem::path& path,
                               double range) {
    if (document.selectedPrior() == kPriorUnset) {
        range = DBL_MAX;
    }
    const std::vector<const StoredNetwork*> list = document.store().ascending();
    std::size_t first = firstWithin(list, document.bestScore() - range);
    // Without this step the selection would be empty; saveTopNetworks has no such fallback and
    // writes no network in that case.
    if (first == list.size()) {
        first = 0;
    }
    const std::span<const StoredNetwork* const> selected =
        std::span<const StoredNetwork* const>(list).subspan(first);
    // Unlike the other two commands, this one does not ask for a reference and passes the pointer
    // on as it is.
    const std::optional<AveragedNetwork> averaged =
        buildAveragedNetwork(selected, document.bestScore(), document.reference());
    if (!averaged) {
        document.prompter().message(Severity::Error, kUnexpectedFailure);
        return false;
    }
    bool saved = false;
    try {
        saved = saveMatrixFile(path, *averaged, document.reference(), selected);
    } catch (const UserError&) {
        saved = false;
    }
    if (!saved) {
        document.prompter().message(Severity::Error, cannotSave(path));
    }
    return saved;
}

bool sampleNetworks(AveragedDocument& document, std::size_t count,
                    const std::filesystem::path& folder) {
    // Comes first, so a count of 0 succeeds even with an empty store or no reference.
    if (count == 0) {
        return true;
    }
    std::vector<const StoredNetwork*> list = document.store().ascending();
    // Also keeps the loop's index range from running empty: before draw v the list still holds its
    // first size minus v networks, at least one.
    if (list.size() < count) {
        document.prompter().message(Severity::Error, "Exceed maximum size");
        return false;
    }
    if (!haveReference(document)) {
        return false;
    }
    for (std::size_t v = 0; v < count; ++v) {
        const auto j =
            static_cast<std::size_t>(randomInt(0, static_cast<std::int64_t>(list.size()) - 1));
        if (!writeStoredNetwork(*document.reference(), *list[j],
                                folder / ("sample" + std::to_string(v)), document.prompter())) {
            return false;
        }
        // Removes the pointer only, so the network cannot be drawn twice yet stays in the store.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
    }
    return true;
}

}  // namespace quillmap
