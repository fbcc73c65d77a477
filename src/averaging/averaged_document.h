#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "averaging/averaged_network.h"
#include "averaging/network_store.h"
#include "common/application_state.h"
#include "common/progress.h"
#include "common/prompter.h"
#include "model/bayes_net.h"

namespace quillmap {

// Told when an averaged document has changed so that its views redraw.
class AveragedDocumentObserver {
  public:
    virtual ~AveragedDocumentObserver() = default;
    virtual void averagedDocumentChanged() = 0;
};

// The averaged-network document without its window: a reference network (the first network
// imported; it fixes the node set and re-scores structures), the store of kept structures with
// their best score, and the averaged network built from them. The shared prior setting comes
// from the application state the document is given; while the document's prior is held, its
// commands read and change a copy of it instead (see holdPrior).
//
// After every command a reference exists exactly when the averaged network has nodes, so that
// a saved file holds the network block exactly when its node count is positive.
class AveragedDocument {
  public:
    AveragedDocument(Prompter& prompter, ApplicationState& state);

    Prompter& prompter() const { return prompter_; }
    ApplicationState& state() const { return state_; }
    // The shared prior setting as the commands see it: the held copy while there is one.
    PriorSetting selectedPrior() const { return heldPrior_ ? *heldPrior_ : state_.selectedPrior; }
    // Only the user-interface thread writes the shared setting. A command run on another thread
    // is bracketed by holdPrior, which makes the commands work on a copy of the setting, and
    // publishPrior, which hands a change they made to the shared state; both are called on the
    // thread that owns the state, before the work starts and after it has ended.
    void holdPrior();
    void publishPrior();

    const AveragedNetwork& averaged() const { return averaged_; }
    AveragedNetwork& averaged() { return averaged_; }
    const NetworkStore& store() const { return store_; }
    NetworkStore& store() { return store_; }
    // The highest score over the store; the unset score while unknown.
    double bestScore() const { return bestScore_; }
    CanvasNet* reference() { return reference_.get(); }
    const CanvasNet* reference() const { return reference_.get(); }

    bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }
    void addObserver(AveragedDocumentObserver* observer) { observers_.push_back(observer); }
    void updateAllViews();

    // For the top-network commands, which keep the invariant themselves.
    void setBestScore(double best) { bestScore_ = best; }
    void setAveraged(AveragedNetwork averaged) { averaged_ = std::move(averaged); }
    void setReference(std::unique_ptr<CanvasNet> reference) { reference_ = std::move(reference); }
    // Drops the reference and empties the averaged network together.
    void dropReference();
    // The highest score of the store, or the unset score for an empty store.
    double storeBestScore() const;

    // Rebuilds the averaged network from the store. When that fails: "Unexpected failure", no
    // reference, an empty averaged network and an unset best score; the store is kept.
    bool rebuildAverage();

    // A new, empty document.
    void newDocument();
    // Reads a ".matrix" file. On failure the reason is shown and the document is unchanged.
    bool open(const std::filesystem::path& path);
    // Writes the document through a temporary file; clears the modified flag. On failure
    // "Fail to Save: can not open file " + path is shown and the file is unchanged.
    bool save(const std::filesystem::path& path);

    // "&Import (more) Networks from Folder": the ".bn" files of folder, in name order, merged
    // into the store; then the average is rebuilt. Abort leaves the document as it was, except
    // for a change of prior setting already announced. True when the import ran to its end and
    // the average was rebuilt. Each file read is reported to progress ("importing networks");
    // a cancel requested meanwhile ends the import as Abort does.
    bool importNetworksFrom(const std::filesystem::path& folder, const ProgressSink& progress = {},
                            const Cancellation& cancel = neverCancelled());

    // "Import &another average network": merges the stored networks of another ".matrix" file
    // over the same nodes and rebuilds the average. Needs a non-empty store.
    bool canImportAverageNetwork() const { return !store_.empty(); }
    // True when the stored networks were merged and the average rebuilt.
    bool importAverageNetworkFrom(const std::filesystem::path& path);

    // Re-scores every stored structure under prior (from the scores already held where they
    // exist, otherwise by EM on the reference's data, which the user is asked for when none is
    // bound) and rebuilds the average. False, with nothing changed, without a reference, for a
    // negative prior, for the prior already in use with a score, or without data. Each stored
    // structure is reported to progress ("re-scoring networks"); a cancel requested between
    // structures, or during an estimation, gives false with the store, the average and the reference's prior
    // as they were (data the user bound for the re-scoring stay bound).
    bool switchPrior(PriorSetting prior, const ProgressSink& progress = {},
                     const Cancellation& cancel = neverCancelled());

  private:
    void setSelectedPrior(PriorSetting prior);

    Prompter& prompter_;
    ApplicationState& state_;
    // The working copy of the shared prior setting while it is held, and its value then.
    std::optional<PriorSetting> heldPrior_;
    PriorSetting priorWhenHeld_ = 0;
    AveragedNetwork averaged_;
    NetworkStore store_;
    double bestScore_ = kUnsetScore;
    std::unique_ptr<CanvasNet> reference_;
    bool modified_ = false;
    std::vector<AveragedDocumentObserver*> observers_;
};

}  // namespace quillmap
