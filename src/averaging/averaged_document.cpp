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
#include "inference/junction_tree.h"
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

bool canOpen(const std::filesystem::path& path) {
    return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace

AveragedDocument::AveragedDocument(Prompter& prompter, ApplicationState& state)
    : prompter_(prompter), state_(state) {}

void AveragedDocument::updateAllViews() {
    for (AveragedDocumentObserver* observer : observers_) {
        observer->averagedDocumentChanged();
    }
}

void AveragedDocument::dropReference() {
    reference_.reset();
    averaged_ = AveragedNetwork();
}

double AveragedDocument::storeBestScore() const {
    double best = kUnsetScore;
    for (const StoredNetwork* entry : store_.ascending()) {
        best = std::max(best, entry->score());
    }
    return best;
}

bool AveragedDocument::rebuildAverage() {
    std::optional<AveragedNetwork> built =
        buildAveragedNetwork(store_, bestScore_, reference_.get());
    if (!built) {
        bestScore_ = kUnsetScore;
        dropReference();
        prompter_.message(Severity::Error, kUnexpectedFailure);
        return false;
    }
    averaged_ = std::move(*built);
    return true;
}

void AveragedDocument::newDocument() {
    averaged_ = AveragedNetwork();
    store_.clear();
    bestScore_ = kUnsetScore;
    reference_.reset();
    modified_ = false;
}

bool AveragedDocument::open(const std::filesystem::path& path) {
    try {
        const std::string text = readMatrixText(path);
        MatrixReader reader(text);
        AveragedNetwork averaged = reader.readAveraged();
        std::unique_ptr<CanvasNet> reference = reader.readReference(averaged);
        std::vector<std::unique_ptr<StoredNetwork>> records = reader.readRecords();

        const PriorSetting prior = reference ? reference->priorSetting : state_.selectedPrior;
        const double window = prior == kPriorUnset ? DBL_MAX : kKeepWindow;
        NetworkStore store;
        double best = kUnsetScore;
        for (std::unique_ptr<StoredNetwork>& entry : records) {
            if (store.size() >= kStoreLimit) {
                while (!store.empty() && store.top()->score() < best - window) {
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
        state_.selectedPrior = prior;
        modified_ = false;
    } catch (const UserError& error) {
        prompter_.message(Severity::Error, error.what());
        return false;
    }
    if (state_.selectedPrior == kPriorUnset) {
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
        saved = false;
    }
    if (!saved) {
        prompter_.message(Severity::Error, "Fail to Save: can not open file " + path.string());
        return false;
    }
    modified_ = false;
    return true;
}

bool AveragedDocument::importNetworksFrom(const std::filesystem::path& folder) {
    const std::vector<std::filesystem::path> files = listFiles(folder, "", ".bn");
    if (files.empty()) {
        prompter_.message(Severity::Error, kNoNetworkFiles);
        return false;
    }
    // What an Abort puts back: everything but an announced change of prior setting.
    const bool hadReference = reference_ != nullptr;
    const PriorSetting priorBefore = state_.selectedPrior;
    const double bestBefore = bestScore_;

    NetworkStore incoming;
    bool priorCheck = true;
    std::size_t i = 0;
    while (i < files.size()) {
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
            if (priorCheck && (net->nodeCount() != reference_->nodeCount() ||
                               net->priorSetting != reference_->priorSetting)) {
                state_.selectedPrior = kPriorUnset;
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
                net.reset();
            }
        }
        if (!problem.empty()) {
            const Answer answer = prompter_.ask(QuestionKind::AbortRetryIgnore, problem);
            if (answer == Answer::Retry) {
                continue;
            }
            if (answer != Answer::Ignore) {
                if (!hadReference) {
                    reference_.reset();
                }
                if (priorCheck) {
                    state_.selectedPrior = priorBefore;
                    bestScore_ = bestBefore;
                }
                return false;
            }
            ++i;
            continue;
        }
        if (!priorCheck) {
            net->setPrior(kPriorUnset);
        }
        addToStore(incoming, std::make_unique<StoredNetwork>(StoredNetwork::fromNetwork(*net)),
                   bestScore_, state_.selectedPrior);
        if (!reference_) {
            reference_ = std::move(net);
            state_.selectedPrior = reference_->priorSetting;
        }
        ++i;
    }
    mergeIntoStore(incoming, store_, bestScore_, state_.selectedPrior);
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
        if (reference_->priorSetting != theirs->priorSetting) {
            state_.selectedPrior = kPriorUnset;
            prompter_.message(Severity::Warning, kMatrixCaution);
            reference_->setPrior(kPriorUnset);
            bestScore_ = kUnsetScore;
            setStorePrior(kPriorUnset, local);
            setStorePrior(kPriorUnset, store_);
        }
        mergeIntoStore(local, store_, bestScore_, state_.selectedPrior);
    } catch (const UserError& error) {
        prompter_.message(Severity::Error, error.what());
        return false;
    }
    const bool rebuilt = rebuildAverage();
    updateAllViews();
    modified_ = true;
    return rebuilt;
}

bool AveragedDocument::switchPrior(PriorSetting prior) {
    if (!reference_ || prior < 0 ||
        (prior == reference_->priorSetting && isScoreSet(reference_->currentScore))) {
        return false;
    }
    if (reference_->dataState != DataState::Loaded && !loadReferenceData(*reference_, prompter_)) {
        return false;
    }
    std::vector<std::unique_ptr<StoredNetwork>> entries = store_.takeAscending();
    double best = kUnsetScore;
    reference_->setPrior(prior);
    const auto putBack = [&] {
        for (std::unique_ptr<StoredNetwork>& entry : entries) {
            store_.push(std::move(entry));
        }
    };
    try {
        for (std::unique_ptr<StoredNetwork>& entry : entries) {
            entry->setPrior(prior);
            double score = entry->scoreFor(prior);
            if (!isScoreSet(score)) {
                applyStoredNetwork(*reference_, *entry);
                reference_->invalidateScore();
                reestimate(*reference_);
                score = reference_->currentScore;
            }
            entry->setScoreFor(prior, score);
            best = std::max(best, score);
        }
    } catch (const UserError&) {
        // The store keeps every network; the scores not yet computed stay unset.
        putBack();
        throw;
    }
    bestScore_ = best;
    putBack();
    rebuildAverage();
    updateAllViews();
    modified_ = true;
    return true;
}

}  // namespace quillmap
