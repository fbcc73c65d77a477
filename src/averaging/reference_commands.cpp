/*
 * Re-scores stored networks by installing each in turn on the document's reference network,
 * estimating it on newly bound data and taking a fresh stored copy. The old entries are moved out
 * of the store first and held until the run ends: they go back after a stop or a failure, and the
 * new copies replace them only once all have been scored. The reference is thus a shared workbench
 * whose structure changes throughout the loop. The remaining functions test whether a command
 * applies and load an order file.
 */
#include "averaging/reference_commands.h"

#include <memory>
#include <vector>

#include "averaging/file_choosers.h"
#include "common/user_error.h"
#include "inference/em.h"
#include "model/data_binding.h"
#include "model/order_file.h"
#include "model/stored_network.h"

namespace quillmap {

namespace {

// Scores the structure now installed on the reference on its data.
bool scoreOnData(CanvasNet& reference, PriorSetting selectedPrior, const Cancellation& cancel) {
    // Scores from earlier data would otherwise be taken for new ones.
    reference.invalidateAllScores();
    if (selectedPrior != kPriorUnset) {
        return reestimate(reference, {}, cancel);
    }
    // With mixed settings the structure is estimated once under 0 and once under 5, which leaves
    // the prior at 5 on success; reEvaluateWithData sets it back to unset.
    for (PriorSetting prior : {0, 5}) {
        reference.setPrior(prior);
        if (!reestimate(reference, {}, cancel)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool canReEvaluate(const AveragedDocument& document) {
    return document.reference() != nullptr && !document.averaged().nodes().empty() &&
           !document.store().empty();
}

bool reEvaluateWithData(AveragedDocument& document, const std::filesystem::path& dataPath,
                        const ProgressSink& progress, const Cancellation& cancel) {
    CanvasNet* reference = document.reference();
    if (!canReEvaluate(document) || dataPath.empty()) {
        return false;
    }
    if (reference->dataState == DataState::Loaded) {
        purgeData(*reference);
    }
    if (!loadDataFile(*reference, dataPath, document.prompter())) {
        return false;
    }
    const PriorSetting selectedPrior = document.selectedPrior();
    std::vector<std::unique_ptr<StoredNetwork>> entries = document.store().takeAscending();
    const StoredNetwork referenceStructure = StoredNetwork::fromNetwork(*reference);
    // Moves the old entries back, leaving null pointers in entries, so it may run only once, and
    // the exits that use it return without touching entries again.
    const auto putBack = [&] {
        for (std::unique_ptr<StoredNetwork>& original : entries) {
            document.store().push(std::move(original));
        }
    };
    // A stop: the store as it was and the reference with its structure, without scores of the
    // earlier data.
    const auto stopped = [&] {
        putBack();
        applyStoredNetwork(*reference, referenceStructure);
        reference->invalidateAllScores();
        return false;
    };
    const auto report = [&](std::size_t done) {
        return keepGoing(progress, cancel, {"re-scoring networks", done, entries.size()});
    };
    std::vector<std::unique_ptr<StoredNetwork>> rescored;
    rescored.reserve(entries.size());
    for (const std::unique_ptr<StoredNetwork>& entry : entries) {
        if (!report(rescored.size())) {
            return stopped();
        }
        applyStoredNetwork(*reference, *entry);
        std::string failure = "Failed!";
        bool estimated = false;
        try {
            estimated = scoreOnData(*reference, selectedPrior, cancel);
        } catch (const UserError& error) {
            failure = error.what();
        }
        // Tested before the result, because an estimation cut short by a cancel may also end
        // without one and would otherwise drop the reference as a failure.
        if (cancel.requested()) {
            return stopped();
        }
        if (!estimated) {
            putBack();
            document.dropReference();
            document.prompter().message(Severity::Error, failure);
            document.updateAllViews();
            return false;
        }
        auto scored = std::make_unique<StoredNetwork>(StoredNetwork::fromNetwork(*reference));
        // With the prior settings mixed, every entry stays without a prior of its own.
        if (selectedPrior == kPriorUnset) {
            scored->setPrior(kPriorUnset);
        }
        rescored.push_back(std::move(scored));
    }
    // Reports all entries as done, for three networks 3 of 3, and is the last point where a cancel
    // can still restore the old store.
    if (!report(entries.size())) {
        return stopped();
    }
    if (selectedPrior == kPriorUnset) {
        reference->setPrior(kPriorUnset);
    }
    for (std::unique_ptr<StoredNetwork>& entry : rescored) {
        document.store().push(std::move(entry));
    }
    // Read after the pushes, since it is drawn from the store's new contents.
    document.setBestScore(document.storeBestScore());
    document.setModified(true);
    document.updateAllViews();
    return true;
}

// A single forbidden or required pair on the reference is enough to refuse.
bool canAddPartialOrder(const AveragedDocument& document) {
    const CanvasNet* reference = document.reference();
    return reference != nullptr && !document.averaged().nodes().empty() &&
           reference->forbiddenEdges.empty() && reference->requiredEdges.empty();
}

bool addPartialOrder(AveragedDocument& document, const std::filesystem::path& path) {
    if (path.empty() || document.reference() == nullptr) {
        return false;
    }
    return loadOrderFile(*document.reference(), path, document.prompter(),
                         MissingOrderFile::AddsNothing);
}

}  // namespace quillmap
