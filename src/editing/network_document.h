#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "common/prompter.h"
#include "editing/text_viewer.h"
#include "editing/update_hint.h"
#include "inference/em.h"
#include "model/bayes_net.h"

namespace quillmap {

// The network document without its window: one owning CanvasNet, the selection its views
// share, open and save, and the document commands. Every message goes through the Prompter.
class NetworkDocument {
  public:
    explicit NetworkDocument(Prompter& prompter);

    Prompter& prompter() { return prompter_; }
    // Null only after a failed open.
    CanvasNet* network() { return network_.get(); }
    const CanvasNet* network() const { return network_.get(); }

    // Nodes stand before edges, the node added last first; edges in the order added.
    const std::vector<GraphElement*>& selection() const { return selection_; }
    void addToSelection(GraphElement* element);
    void clearSelection() { selection_.clear(); }

    bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    void addObserver(DocumentObserver* observer) { observers_.push_back(observer); }
    void updateAllViews(UpdateHint hint);

    // Replaces the network by an empty one.
    void newDocument();
    // Reads a network file; on failure shows the reader's message and leaves no network.
    bool open(const std::filesystem::path& path);
    // Reads a network from text in memory (an undo step), as open reads a file.
    bool openText(std::string_view text);
    // Writes the network (temporary file, then renamed over path); clears the modified flag.
    bool save(const std::filesystem::path& path);

    // "&TAB delimitated text file": a data file chosen by the user (or given), bound and
    // estimated. With prior unset, the prior becomes 0 first. When EM fails the data are
    // purged again (without a message: callers show estimationFailure()).
    // Reading, binding and the estimation report to progress; a cancel requested meanwhile
    // gives Cancelled with the document as it was.
    enum class LoadResult { Loaded, NotLoaded, EstimationFailed, Cancelled };
    // Why the last estimation failed, worded for the user.
    const std::string& estimationFailure() const { return estimationFailure_; }
    bool canLoadData() const;
    LoadResult loadDataCases();
    LoadResult loadDataCasesFrom(const std::filesystem::path& path,
                                 const ProgressSink& progress = {},
                                 const Cancellation& cancel = neverCancelled());
    // "&View data cases": writes the dump into folder and hands it to the viewer.
    bool viewDataCases(TextViewer& viewer, const std::filesystem::path& folder);
    // "&Purge data cases".
    void purgeDataCases();
    bool hasData() const;
    // "&Evaluate all nodes using data cases" (and the canvas's EM button, with its own message).
    // Both estimate a working copy that shares the data and owns its tables, and adopt its
    // tables and score state when EM finished: a failed or stopped run leaves the network as
    // it was. The runner runs the work, on any thread (the default: here, without a stop), and
    // returns its result.
    enum class EstimateResult { Done, Failed, Cancelled };
    using EstimationWork =
        std::function<EstimateResult(const ProgressSink& progress, const Cancellation& cancel)>;
    using EstimationRunner = std::function<EstimateResult(const EstimationWork& work)>;
    static EstimateResult runHere(const EstimationWork& work);
    bool evaluateAllNodes(const EstimationRunner& runner = runHere);
    bool runEmFromCanvas(const EstimationRunner& runner = runHere);
    // The canvas's prior controls. A radio sets the network's prior and estimates it again by
    // EM from its working CPDs; a value typed into the box asks for the prior's score, from the
    // cache when the network has one. Nothing is estimated without nodes; with nodes but no
    // data, bindData binds some first (it may ask the user for a file: false when none came).
    // The estimation runs through runner and is never stopped, so a front end offers no Cancel.
    // When it succeeds and the prior changed, the document is modified. True when an
    // estimation ran and succeeded.
    enum class PriorControl { Radio, TypedValue };
    using DataBinder = std::function<bool()>;
    bool switchPrior(PriorSetting prior, PriorControl control, const DataBinder& bindData,
                     const EstimationRunner& runner = runHere);
    // "Node Family Score": the family score of the one selected node over its saved counts,
    // stored as the output result; nothing when the selection is not one node with data tables.
    std::optional<double> nodeFamilyScore();
    // "Add Partial Order from text file": enabled while both lists are empty.
    bool canAddPartialOrder() const;
    void addPartialOrder();
    void addPartialOrderFrom(const std::filesystem::path& path);

    // Renames the gene cluster of a cluster node after its node was renamed, and rewrites the
    // cluster files: false when they cannot be written (the cluster keeps its name then).
    // Front ends that link the cluster layer set it; without it the files are not touched.
    using ClusterRenamer =
        std::function<bool(BayesNet& net, BnNode& node, const std::string& name)>;
    void setClusterRenamer(ClusterRenamer renamer) { clusterRenamer_ = std::move(renamer); }
    const ClusterRenamer& clusterRenamer() const { return clusterRenamer_; }

    // Runs the re-estimation that settles an edit and returns its result. It must not be
    // stopped, so a front end may run it on another thread but offers no Cancel; the default
    // runs it here.
    using SettleRunner = std::function<bool(const std::function<bool()>& work)>;
    void setSettleRunner(SettleRunner runner) { settleRunner_ = std::move(runner); }
    const SettleRunner& settleRunner() const { return settleRunner_; }

    // The end of a process whose network could not be restored to a consistent state: shows
    // the message and ends the process with a failure status. Tests replace it.
    using FatalHandler = std::function<void(const std::string&)>;
    void setFatalHandler(FatalHandler handler) { fatal_ = std::move(handler); }
    [[noreturn]] void fatal(const std::string& message);

  private:
    struct ScoreState;
    // Replaces the network by what read returns; on failure shows why and leaves no network.
    bool replaceNetwork(const std::function<std::unique_ptr<CanvasNet>()>& read);
    LoadResult estimateLoadedData(const ScoreState& before, const ProgressSink& progress = {},
                                  const Cancellation& cancel = neverCancelled());
    std::unique_ptr<BayesNet> estimationCopy() const;
    void adoptEstimation(BayesNet& copy);
    bool runEstimation(const EstimationRunner& runner, bool fromCanvas);
    // Re-estimates a network; on failure keeps the reason in estimationFailure_.
    EstimateResult estimate(BayesNet& net, const ProgressSink& progress = {},
                            const Cancellation& cancel = neverCancelled());

    Prompter& prompter_;
    std::unique_ptr<CanvasNet> network_;
    std::vector<GraphElement*> selection_;
    std::vector<DocumentObserver*> observers_;
    bool modified_ = false;
    FatalHandler fatal_;
    ClusterRenamer clusterRenamer_;
    SettleRunner settleRunner_ = [](const std::function<bool()>& work) { return work(); };
    std::string estimationFailure_;
};

}  // namespace quillmap
