/*
 * Keeps a store of scored structures together with their best score, a reference network and the
 * average built from them. Networks arrive from a saved matrix file, a folder of network files or
 * another average; the two imports collect them in a separate store first, merge that into the
 * main one, rebuild the average and then notify the observers. Scores compare only under one prior
 * setting, so networks with differing settings move everything to `kPriorUnset`. Changes to the
 * selected prior go through `setSelectedPrior`, which writes to a private copy between `holdPrior`
 * and `publishPrior` and to the shared application state otherwise.
 */
#include "averaging/averaged_document.h"

#include <algorithm>
#include <cfloat>
#include <fstream>
#include <string>

#include "averaging/file_choosers.h"
#include "averaging/matrix_file.h"
#include "averaging/node_definition.h"
#include "common/user_error.h"
#include "inference/em.h"
#include "model/network_file.h"
#include "model/stored_network.h"

namespace quillmap {

namespace {

constexpr const char* kMixedPriors =
    "The Bayesian average network (BMA) edge confidence (thickness of the edge) is not "
    "meaningful in this case because the bayeisan networks constructed used to construct the BMA "
    "having different prior parameter settings.";
constexpr const char* kNoNetworkFiles = "The directory does not have any network files(.bn)";
constexpr const char* kFolderCaution =
    "CAUTION: The new network has a different prior setting. The updating will continue.  But "
    "the updated network is not the averaged network without weighting.";
constexpr const char* kMatrixCaution =
    "CAUTION: The new network has a different prior setting. The updating will continue.  But "
    "the updated network is the averaged network without weighting.";
constexpr const char* kNotCompatible =
    "The network is not compatible with the existing average network";
constexpr const char* kUnexpectedFailure = "Unexpected failure";
constexpr const char* kImportingPhase = "importing networks";
constexpr const char* kRescoringPhase = "re-scoring networks";

// The stream closes again on return; the import uses this to tell a file it cannot open from one
// it cannot parse.
bool canOpen(const std::filesystem::path& path) {
    return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace

AveragedDocument::AveragedDocument(Prompter& prompter, ApplicationState& state)
    : prompter_(prompter), state_(state) {}

// Remembers the setting twice: `heldPrior_` takes the changes, `priorWhenHeld_` stays as the
// baseline that `publishPrior` compares with.
void AveragedDocument::holdPrior() {
    priorWhenHeld_ = state_.selectedPrior;
    heldPrior_ = priorWhenHeld_;
}

// Ends the hold; without one it does nothing. If 5 was held and no command changed it while the
// application moved to 10, the 10 stays.
void AveragedDocument::publishPrior() {
    if (!heldPrior_) {
        return;
    }
    // Only a change the commands made is published, so that the document never undoes a
    // setting chosen elsewhere meanwhile.
    if (*heldPrior_ != priorWhenHeld_) {
        state_.selectedPrior = *heldPrior_;
    }
    heldPrior_.reset();
}

void AveragedDocument::setSelectedPrior(PriorSetting prior) {
    if (heldPrior_) {
        *heldPrior_ = prior;
    } else {
        state_.selectedPrior = prior;
    }
}

void AveragedDocument::updateAllViews() {
    for (AveragedDocumentObserver* observer : observers_) {
        observer->averagedDocumentChanged();
    }
}

// The average and its reference go together, while the store keeps its networks.
void AveragedDocument::dropReference() {
    reference_.reset();
    averaged_ = AveragedNetwork();
}

// An empty store gives `kUnsetScore`.
double AveragedDocument::storeBestScore() const {
    double best = kUnsetScore;
    for (const StoredNetwork* entry : store_.ascending()) {
        best = std::max(best, entry->score());
    }
    return best;
}

// Builds into a local first, because the old average is still needed for its node positions. On
// failure the reference, the average and the best score are dropped, but not the store.
bool AveragedDocument::rebuildAverage() {
    std::optional<AveragedNetwork> built =
        buildAveragedNetwork(store_, bestScore_, reference_.get());
    if (!built) {
        bestScore_ = kUnsetScore;
        dropReference();
        prompter_.message(Severity::Error, kUnexpectedFailure);
        return false;
    }
    // A rebuilt average (another prior setting, more networks) keeps the nodes where the user
    // or Arrange Nodes put them.
    for (const auto& [id, node] : averaged_.nodes()) {
        // Nodes are matched by id; one that is not in the new average is passed over.
        if (CanvasNode* rebuilt = built->findNode(id)) {
            rebuilt->x = node->x;
            rebuilt->y = node->y;
        }
    }
    averaged_ = std::move(*built);
    return true;
}

// Leaves the selected prior alone and does not notify the observers.
void AveragedDocument::newDocument() {
    averaged_ = AveragedNetwork();
    store_.clear();
    bestScore_ = kUnsetScore;
    reference_.reset();
    modified_ = false;
}

// Parses the whole file into locals and moves them into the members only at the end, so a
// `UserError` while reading leaves the open document as it was.
bool AveragedDocument::open(const std::filesystem::path& path) {
    try {
        const std::string text = readMatrixText(path);
        MatrixReader reader(text);
        AveragedNetwork averaged = reader.readAveraged();
        std::unique_ptr<CanvasNet> reference = reader.readReference(averaged);
        std::vector<std::unique_ptr<StoredNetwork>> records = reader.readRecords();

        // A file without a reference network keeps the setting selected now.
        const PriorSetting prior = reference ? reference->priorSetting : selectedPrior();
        // Scores from mixed settings cannot be measured against one best score, so the window
        // becomes as wide as a double allows.
        const double window = prior == kPriorUnset ? DBL_MAX : kKeepWindow;
        NetworkStore store;
        double best = kUnsetScore;
        for (std::unique_ptr<StoredNetwork>& entry : records) {
            // The limit is soft: a full store gives up entries from its top only while they lie
            // outside the window, and the new entry is pushed either way.
            if (store.size() >= kStoreLimit) {
                while (!store.empty() && !withinKeepWindow(store.top()->score(), best, window)) {
                    store.pop();
                }
            }
            best = std::max(best, entry->score());
            store.push(std::move(entry));
        }

        averaged_ = std::move(averaged);
        reference_ = std::move(reference);
        store_ = std::move(store);
        bestScore_ = best;
        setSelectedPrior(prior);
        modified_ = false;
    } catch (const UserError& error) {
        prompter_.message(Severity::Error, error.what());
        return false;
    }
    if (selectedPrior() == kPriorUnset) {
        prompter_.message(Severity::Warning, kMixedPriors);
    }
    return true;
}

bool AveragedDocument::save(const std::filesystem::path& path) {
    bool saved = false;
    try {
        const std::vector<const StoredNetwork*> entries = store_.ascending();
        saved = saveMatrixFile(path, averaged_, reference_.get(), entries);
    } catch (const UserError&) {
        // An exception and a false result end in the same message, and `modified_` is cleared only
        // after a successful write.
        saved = false;
    }
    if (!saved) {
        prompter_.message(Severity::Error, "Fail to Save: can not open file " + path.string());
        return false;
    }
    modified_ = false;
    return true;
}

bool AveragedDocument::importNetworksFrom(const std::filesystem::path& folder,
                                          const ProgressSink& progress, const Cancellation& cancel) {
    const std::vector<std::filesystem::path> files = listFiles(folder, "", ".bn");
    if (files.empty()) {
        prompter_.message(Severity::Error, kNoNetworkFiles);
        return false;
    }
    // What an Abort puts back: everything but an announced change of prior setting.
    const bool hadReference = reference_ != nullptr;
    const PriorSetting priorBefore = selectedPrior();
    const double bestBefore = bestScore_;

    NetworkStore incoming;
    bool priorCheck = true;
    // The main store has not been merged into yet, so dropping `incoming` discards the networks
    // read so far. A reference adopted during this run goes too. Once `priorCheck` is false the
    // user has been told of the new setting, and the prior and best score are no longer put back.
    const auto abort = [&] {
        if (!hadReference) {
            reference_.reset();
        }
        if (priorCheck) {
            setSelectedPrior(priorBefore);
            bestScore_ = bestBefore;
        }
        return false;
    };
    std::size_t i = 0;
    // The index moves on by hand, so that Retry can read the same file again.
    while (i < files.size()) {
        if (!keepGoing(progress, cancel, {kImportingPhase, i, files.size()})) {
            return abort();
        }
        const std::filesystem::path& file = files[i];
        const std::string name = file.filename().string();
        std::unique_ptr<CanvasNet> net;
        std::string problem;
        if (!canOpen(file)) {
            problem = "Can't open file " + name;
        } else {
            try {
                net = readNetworkFile(file);
            } catch (const UserError& error) {
                problem = name + " : " + error.what();
            }
        }
        if (net && reference_) {
            // Runs its body at most once per import. The selected prior, the reference and both
            // stores must change together, or scores from different settings would be compared;
            // the old best score is reset for the same reason.
            if (priorCheck && (net->nodeCount() != reference_->nodeCount() ||
                               net->priorSetting != reference_->priorSetting)) {
                setSelectedPrior(kPriorUnset);
                prompter_.message(Severity::Warning, kFolderCaution);
                reference_->setPrior(kPriorUnset);
                bestScore_ = kUnsetScore;
                setStorePrior(kPriorUnset, incoming);
                setStorePrior(kPriorUnset, store_);
                modified_ = true;
                priorCheck = false;
            }
            if (!coversNodes(*reference_, *net)) {
                problem =
                    "The network in " + name + " is different comparing to the imported networks";
                // Each path that leaves `net` empty also sets `problem`, so the code after the
                // question can dereference it.
                net.reset();
            }
        }
        if (!problem.empty()) {
            const Answer answer = prompter_.ask(QuestionKind::AbortRetryIgnore, problem);
            if (answer == Answer::Retry) {
                continue;
            }
            // Any answer but Retry and Ignore stops the whole import.
            if (answer != Answer::Ignore) {
                return abort();
            }
            ++i;
            continue;
        }
        // After the switch, later networks must take the unset prior before they are turned into
        // stored entries.
        if (!priorCheck) {
            net->setPrior(kPriorUnset);
        }
        addToStore(incoming, std::make_unique<StoredNetwork>(StoredNetwork::fromNetwork(*net)),
                   bestScore_, selectedPrior());
        // The first network accepted becomes the reference. This has to follow the conversion
        // above, which still reads `net`.
        if (!reference_) {
            reference_ = std::move(net);
            setSelectedPrior(reference_->priorSetting);
        }
        ++i;
    }
    // The last point where the import can be stopped; from the merge on it runs to the end.
    if (!keepGoing(progress, cancel, {kImportingPhase, files.size(), files.size()})) {
        return abort();
    }
    mergeIntoStore(incoming, store_, bestScore_, selectedPrior());
    incoming.clear();
    const bool rebuilt = rebuildAverage();
    updateAllViews();
    modified_ = true;
    return rebuilt;
}

bool AveragedDocument::importAverageNetworkFrom(const std::filesystem::path& path) {
    try {
        const std::string text = readMatrixText(path);
        MatrixReader reader(text);
        const AveragedNetwork other = reader.readAveraged();
        // Both averages and the reference must have equally many nodes, and the reference must
        // cover the other's nodes by id. Without a reference there is nothing to match against, so
        // the import is refused.
        const bool compatible = reference_ && other.nodes().size() == averaged_.nodes().size() &&
                                reference_->nodeCount() == other.nodes().size() &&
                                coversNodes(*reference_, [&other](ElementId id) -> const BnNode* {
                                    return other.findNode(id);
                                });
        if (!compatible) {
            prompter_.message(Severity::Error, kNotCompatible);
            return false;
        }
        const std::unique_ptr<CanvasNet> theirs = reader.readReference(other);
        std::vector<std::unique_ptr<StoredNetwork>> records = reader.readRecords();

        NetworkStore local;
        for (std::unique_ptr<StoredNetwork>& entry : records) {
            bestScore_ = std::max(bestScore_, entry->score());
            local.push(std::move(entry));
        }
        // As in the folder import, differing settings move the reference and both stores to the
        // unset prior before the merge.
        if (reference_->priorSetting != theirs->priorSetting) {
            setSelectedPrior(kPriorUnset);
            prompter_.message(Severity::Warning, kMatrixCaution);
            reference_->setPrior(kPriorUnset);
            bestScore_ = kUnsetScore;
            setStorePrior(kPriorUnset, local);
            setStorePrior(kPriorUnset, store_);
        }
        mergeIntoStore(local, store_, bestScore_, selectedPrior());
    } catch (const UserError& error) {
        prompter_.message(Severity::Error, error.what());
        return false;
    }
    const bool rebuilt = rebuildAverage();
    updateAllViews();
    modified_ = true;
    return rebuilt;
}

bool AveragedDocument::switchPrior(PriorSetting prior, const ProgressSink& progress,
                                   const Cancellation& cancel) {
    // The setting already in use is refused only if the reference has a score; without one the
    // call goes on and works it out.
    if (!reference_ || prior < 0 ||
        (prior == reference_->priorSetting && isScoreSet(reference_->currentScore))) {
        return false;
    }
    if (reference_->dataState != DataState::Loaded && !loadReferenceData(*reference_, prompter_)) {
        return false;
    }
    // Every score is worked out before anything changes: missing ones by EM on a copy of the
    // reference, so that a stop leaves the document as it was.
    std::vector<std::unique_ptr<StoredNetwork>> entries = store_.takeAscending();
    const auto putBack = [&] {
        for (std::unique_ptr<StoredNetwork>& entry : entries) {
            store_.push(std::move(entry));
        }
    };
    std::vector<double> scores;
    scores.reserve(entries.size());
    std::unique_ptr<CanvasNet> work;
    const StoredNetwork* lastEstimated = nullptr;
    for (const std::unique_ptr<StoredNetwork>& entry : entries) {
        if (!keepGoing(progress, cancel, {kRescoringPhase, scores.size(), entries.size()})) {
            putBack();
            return false;
        }
        // A score already known for this prior saves an EM run. If three entries have -100, none
        // and -90, only the second is estimated.
        double score = entry->scoreFor(prior);
        if (!isScoreSet(score)) {
            // The copy is made at the first missing score and reused for later ones, so a switch
            // with all scores known copies nothing.
            if (!work) {
                work = std::make_unique<CanvasNet>();
                work->canvasCopy(*reference_);
            }
            // The structure under the new prior, which installing it makes the copy's.
            StoredNetwork structure = *entry;
            structure.setPrior(prior);
            applyStoredNetwork(*work, structure);
            work->invalidateScore();
            try {
                reestimate(*work, {}, cancel);
            } catch (const UserError&) {
                // The store keeps every network and its scores as they were.
                putBack();
                throw;
            }
            // Checked before the score is taken, because a cancelled estimation may have stopped
            // early.
            if (cancel.requested()) {
                putBack();
                return false;
            }
            score = work->currentScore;
            lastEstimated = entry.get();
        }
        scores.push_back(score);
    }
    // The last chance to cancel; the changes below are made without asking again.
    if (!keepGoing(progress, cancel, {kRescoringPhase, entries.size(), entries.size()})) {
        putBack();
        return false;
    }

    // The reference ends as the estimation left it: under the new prior, with the last
    // structure that had to be estimated and its score.
    double best = kUnsetScore;
    // `scores` was filled in the order of `entries`, so the same index pairs them.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i]->setPrior(prior);
        entries[i]->setScoreFor(prior, scores[i]);
        best = std::max(best, scores[i]);
    }
    reference_->setPrior(prior);
    // Stays null when all scores were known, and the reference then only changes its prior. The
    // entry already carries the new prior from the loop above, so installing it keeps that
    // setting.
    if (lastEstimated != nullptr) {
        applyStoredNetwork(*reference_, *lastEstimated);
        reference_->invalidateScore();
        try {
            reestimate(*reference_);
        } catch (const UserError&) {
            putBack();
            throw;
        }
    }
    bestScore_ = best;
    putBack();
    rebuildAverage();
    updateAllViews();
    modified_ = true;
    return true;
}

}  // namespace quillmap
