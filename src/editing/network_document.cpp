/*
 * Carries out the document's commands on the one network it owns and sends observers a hint about
 * what changed. Loading data binds them to the live network and then estimates in place, so an
 * unfinished estimation is undone by purging the data. Re-estimating data that are already bound
 * works on a copy instead, and its tables are swapped in after success. The selection holds raw
 * pointers into the network, so it is cleared whenever that network is replaced.
 */
#include "editing/network_document.h"

#include <algorithm>
#include <cstdlib>

#include "common/atomic_file.h"
#include "common/user_error.h"
#include "inference/em.h"
#include "inference/family_score.h"
#include "model/data_binding.h"
#include "model/network_file.h"
#include "model/order_file.h"

namespace quillmap {

namespace {

constexpr const char* kDumpFileName = "~temp_VukoDataDump.txt";

// A null element gives a null cast and so counts as no node.
bool isNode(const GraphElement* element) {
    return dynamic_cast<const BnNode*>(element);
}

// The report said before EM starts: preparing the counts comes first and reports nothing, and
// a window would stand at the end of the reading meanwhile.
ProgressStep estimationBegins(const BayesNet& net) {
    return {kEstimatingPhase, 0, net.caseTable ? net.caseTable->caseCount() : 0};
}

}  // namespace

// The score state a load changes before the data are bound: a stopped load puts it back.
struct NetworkDocument::ScoreState {
    PriorSetting prior = kPriorUnset;
    double currentScore = kUnsetScore;
    double scoreSum = kUnsetScore;
    ScoreCache scoreCache;

    explicit ScoreState(const BayesNet& net)
        : prior(net.priorSetting),
          currentScore(net.currentScore),
          scoreSum(net.scoreSum),
          scoreCache(net.scoreCache) {}

    // The fields are written directly, not through setPrior, so the cache comes back together with
    // the prior it was saved with.
    void restore(BayesNet& net) const {
        net.priorSetting = prior;
        net.currentScore = currentScore;
        net.scoreSum = scoreSum;
        net.scoreCache = scoreCache;
    }
};

NetworkDocument::NetworkDocument(Prompter& prompter)
    : prompter_(prompter), network_(std::make_unique<CanvasNet>()) {
    // The handler captures this, so the document must stay at its address while the default
    // handler is in use.
    fatal_ = [this](const std::string& message) { prompter_.message(Severity::Error, message); };
}

// The process exits even when a replaced handler returns, so a test's handler has to throw to keep
// control. std::exit does not unwind the stack: destructors of the callers' local objects do not
// run.
void NetworkDocument::fatal(const std::string& message) {
    fatal_(message);
    std::exit(EXIT_FAILURE);
}

void NetworkDocument::addToSelection(GraphElement* element) {
    // Null and already selected elements are ignored, so an element stands in the selection at
    // most once and keeps its place when added again.
    if (element == nullptr ||
        std::find(selection_.begin(), selection_.end(), element) != selection_.end()) {
        return;
    }
    // Adding node A, edge e and then node B gives B, A, e. Code that needs a selected node can
    // therefore look at the front.
    if (isNode(element)) {
        selection_.insert(selection_.begin(), element);
    } else {
        selection_.push_back(element);
    }
}

void NetworkDocument::updateAllViews(UpdateHint hint) {
    // The observers are not owned and cannot be removed, so they must outlive their last update.
    // One that adds another observer from inside update could invalidate this loop's iterators.
    for (DocumentObserver* observer : observers_) {
        observer->update(hint);
    }
}

void NetworkDocument::newDocument() {
    network_ = std::make_unique<CanvasNet>();
    modified_ = false;
    // Cleared before the views are told, so none of them meets a pointer into the destroyed
    // network.
    clearSelection();
    updateAllViews(UpdateHint::NewDocument);
}

bool NetworkDocument::open(const std::filesystem::path& path) {
    return replaceNetwork([&path] { return readNetworkFile(path); });
}

bool NetworkDocument::openText(std::string_view text) {
    return replaceNetwork([text] {
        auto net = std::make_unique<CanvasNet>();
        readNetwork(text, *net);
        return net;
    });
}

bool NetworkDocument::replaceNetwork(const std::function<std::unique_ptr<CanvasNet>()>& read) {
    clearSelection();
    // The old network is destroyed before the new one is read, so a failed read leaves network()
    // null. In that case modified_ keeps its value and no observer is told; the caller learns of
    // it from the false result.
    network_.reset();
    try {
        network_ = read();
    } catch (const UserError& error) {
        prompter_.message(Severity::Plain, error.what());
        return false;
    } catch (const std::exception&) {
        prompter_.message(Severity::Plain, "fail on open");
        return false;
    }
    modified_ = false;
    updateAllViews(UpdateHint::NewDocument);
    return true;
}

bool NetworkDocument::save(const std::filesystem::path& path) {
    if (!network_) {
        return false;
    }
    // The modified flag is cleared only after a complete write. A UserError shows its own text,
    // while a plain false from the writer is passed on without a message from here.
    try {
        if (!writeFileAtomically(path, [&](std::ostream& out) { writeNetwork(out, *network_); })) {
            return false;
        }
    } catch (const UserError& error) {
        prompter_.message(Severity::Plain, error.what());
        return false;
    }
    modified_ = false;
    return true;
}

// Not simply the opposite of hasData: without a network both are false.
bool NetworkDocument::canLoadData() const {
    return network_ && network_->dataState == DataState::NoData;
}

bool NetworkDocument::hasData() const {
    return network_ && network_->dataState == DataState::Loaded;
}

NetworkDocument::LoadResult NetworkDocument::loadDataCases() {
    if (!canLoadData()) {
        return LoadResult::NotLoaded;
    }
    // Taken before setPrior, so that a cancelled load can go back to the unset prior.
    const ScoreState before(*network_);
    if (network_->priorSetting == kPriorUnset) {
        network_->setPrior(0);
    }
    if (!askAndLoadData(*network_, prompter_)) {
        return LoadResult::NotLoaded;
    }
    return estimateLoadedData(before);
}

NetworkDocument::EstimateResult NetworkDocument::estimate(BayesNet& net,
                                                          const ProgressSink& progress,
                                                          const Cancellation& cancel) {
    // Emptied first, so a reason left from an earlier run cannot be taken for this one's.
    estimationFailure_.clear();
    if (!keepGoing(progress, cancel, estimationBegins(net))) {
        return EstimateResult::Cancelled;
    }
    try {
        // A false result means the run was stopped; a failure arrives as a UserError. Other
        // exceptions pass through to the caller.
        return reestimate(net, progress, cancel) ? EstimateResult::Done : EstimateResult::Cancelled;
    } catch (const UserError& error) {
        estimationFailure_ = error.what();
        return EstimateResult::Failed;
    }
}

NetworkDocument::LoadResult NetworkDocument::estimateLoadedData(const ScoreState& before,
                                                                const ProgressSink& progress,
                                                                const Cancellation& cancel) {
    const EstimateResult estimated = estimate(*network_, progress, cancel);
    if (estimated != EstimateResult::Done) {
        // The purge comes before the restore, so the saved score fields have the last word. Only a
        // cancel restores them: after a failure the prior set for the load stays.
        purgeData(*network_);
        if (estimated == EstimateResult::Cancelled) {
            before.restore(*network_);
            return LoadResult::Cancelled;
        }
        return LoadResult::EstimationFailed;
    }
    updateAllViews(UpdateHint::ScoreOrData);
    updateAllViews(UpdateHint::DataFile);
    return LoadResult::Loaded;
}

NetworkDocument::LoadResult NetworkDocument::loadDataCasesFrom(const std::filesystem::path& path,
                                                               const ProgressSink& progress,
                                                               const Cancellation& cancel) {
    if (!canLoadData()) {
        return LoadResult::NotLoaded;
    }
    const ScoreState before(*network_);
    if (network_->priorSetting == kPriorUnset) {
        network_->setPrior(0);
    }
    // For "cases.TXT" this gives ".TXT", then "TXT", then "txt". A mixed form such as "Txt" is
    // passed on unchanged, and a path without an extension passes an empty string.
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    // The file chooser takes ".txt" in either case.
    if (extension == "TXT") {
        extension = "txt";
    }
    try {
        if (!loadData(*network_, path, extension, prompter_, progress, cancel)) {
            // loadData returns false both for a stop and for a failure, and the cancellation tells
            // them apart. A stop shows no message, since the user asked for it.
            if (cancel.requested()) {
                before.restore(*network_);
                return LoadResult::Cancelled;
            }
            prompter_.message(Severity::Error, "Failed on opening database.\n");
            return LoadResult::NotLoaded;
        }
    } catch (const UserError& error) {
        prompter_.message(Severity::Error, error.what());
        return LoadResult::NotLoaded;
    }
    return estimateLoadedData(before, progress, cancel);
}

bool NetworkDocument::viewDataCases(TextViewer& viewer, const std::filesystem::path& folder) {
    if (!hasData()) {
        return false;
    }
    const std::filesystem::path dump = folder / kDumpFileName;
    if (!dumpData(*network_, dump, "txt")) {
        prompter_.message(Severity::Error,
                          "Database view fail! Check \n\nIf data has been loaded! \n" +
                              dump.string() + "'s write permission\n");
        return false;
    }
    std::string reason;
    // The dump is removed right after this call, so the viewer must be done with the file, or hold
    // its own copy, when show returns.
    const bool shown = viewer.show(dump, reason);
    if (!shown) {
        prompter_.message(Severity::Warning, "Data Can Not be Displayed: " + reason);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, so the result still says
    // whether the data were shown.
    std::filesystem::remove(dump, ignored);
    return shown;
}

void NetworkDocument::purgeDataCases() {
    if (!hasData()) {
        return;
    }
    purgeData(*network_);
    updateAllViews(UpdateHint::ScoreOrData);
    updateAllViews(UpdateHint::DataFile);
}

std::unique_ptr<BayesNet> NetworkDocument::estimationCopy() const {
    if (!hasData()) {
        return nullptr;
    }
    auto copy = std::make_unique<BayesNet>();
    if (!copy->workingCopy(*network_)) {
        return nullptr;
    }
    return copy;
}

void NetworkDocument::adoptEstimation(BayesNet& copy) {
    for (BnNode* node : network_->bnNodes()) {
        // Nodes are matched by id, and one without a counterpart in the copy keeps its present
        // tables.
        if (BnNode* estimated = copy.findBnNode(node->id())) {
            // A three-step swap: the copy ends up with the old tables and frees them when it is
            // destroyed.
            NodeTables previous;
            previous = std::move(node->tables);
            node->tables = std::move(estimated->tables);
            estimated->tables = std::move(previous);
        }
    }
    // The score fields must follow the tables, because they describe the estimation that produced
    // them.
    network_->priorSetting = copy.priorSetting;
    network_->currentScore = copy.currentScore;
    network_->scoreSum = copy.scoreSum;
    network_->scoreCache = copy.scoreCache;
}

bool NetworkDocument::runEstimation(const EstimationRunner& runner, bool fromCanvas) {
    const std::unique_ptr<BayesNet> copy = estimationCopy();
    if (!copy) {
        return false;
    }
    // The work refers to the local copy and writes estimationFailure_, so a runner using another
    // thread must wait for the work to end before it returns. Adopting the tables then happens on
    // the calling thread.
    const EstimateResult result =
        runner([&](const ProgressSink& progress, const Cancellation& cancel) {
            return estimate(*copy, progress, cancel);
        });
    if (result == EstimateResult::Cancelled) {
        return false;
    }
    if (result == EstimateResult::Failed) {
        if (fromCanvas) {
            // The button's own word for a failure without a more specific reason.
            prompter_.message(Severity::Plain, estimationFailure_ == kEmFailedMessage
                                                   ? "EM failed"
                                                   : estimationFailure_);
        } else {
            prompter_.message(Severity::Warning, estimationFailure_);
        }
        return false;
    }
    adoptEstimation(*copy);
    updateAllViews(fromCanvas ? UpdateHint::ScoreOrData : UpdateHint::NewDocument);
    return true;
}

NetworkDocument::EstimateResult NetworkDocument::runHere(const EstimationWork& work) {
    // The empty sink means no reports; code that reports has to test the sink before calling it.
    return work({}, neverCancelled());
}

bool NetworkDocument::evaluateAllNodes(const EstimationRunner& runner) {
    return hasData() && runEstimation(runner, false);
}

bool NetworkDocument::runEmFromCanvas(const EstimationRunner& runner) {
    return hasData() && runEstimation(runner, true);
}

bool NetworkDocument::switchPrior(PriorSetting prior, PriorControl control,
                                  const DataBinder& bindData, const EstimationRunner& runner) {
    if (!network_) {
        return false;
    }
    // Read before setPrior overwrites it, because the comparison at the end needs the earlier
    // value.
    const PriorSetting old = network_->priorSetting;
    if (control == PriorControl::Radio) {
        network_->setPrior(prior);
    }
    // The order matters: a network without nodes returns before bindData can ask for a file, and
    // bindData runs only when no data are loaded. A prior set by the radio stays set even when
    // this returns false.
    if (network_->nodeCount() == 0 || !(hasData() || bindData())) {
        return false;
    }
    BayesNet& net = *network_;
    // Unlike runEstimation, this works on the live network, so nothing else may touch it until the
    // runner returns.
    const EstimateResult result = runner([&](const ProgressSink& progress, const Cancellation&) {
        // Never cancelled: an edit's re-estimation runs without interruption.
        if (progress) {
            progress(estimationBegins(net));
        }
        const bool done = control == PriorControl::Radio
                              ? runEm(net, nullptr, progress)
                              : scoreUnderPrior(net, prior, nullptr, progress);
        return done ? EstimateResult::Done : EstimateResult::Failed;
    });
    if (result != EstimateResult::Done) {
        return false;
    }
    // Going from prior 0 to 1 marks the document modified; choosing 0 again estimates but leaves
    // the flag alone.
    if (old != prior) {
        modified_ = true;
    }
    return true;
}

std::optional<double> NetworkDocument::nodeFamilyScore() {
    if (!network_ || selection_.size() != 1) {
        return std::nullopt;
    }
    // The cast gives null when the one selected element is an edge.
    const auto* node = dynamic_cast<const BnNode*>(selection_.front());
    if (node == nullptr || !node->hasDataTables()) {
        return std::nullopt;
    }
    // The result object is created on first use and then cleared and refilled, so other holders of
    // the pointer see the new score.
    if (!network_->outputResult) {
        network_->outputResult = std::make_shared<OutputResult>();
    }
    OutputResult& result = *network_->outputResult;
    result.clear();
    result.mode = 2;
    // The qualification is needed because this method's own name hides the free function.
    const double score = quillmap::nodeFamilyScore(*network_, *node, CountsKind::Saved);
    result.values.push_back(score);
    updateAllViews(UpdateHint::OutputResult);
    return score;
}

bool NetworkDocument::canAddPartialOrder() const {
    return network_ && network_->forbiddenEdges.empty() && network_->requiredEdges.empty();
}

void NetworkDocument::addPartialOrder() {
    const std::filesystem::path path = prompter_.chooseExistingFile(
        "Open Ordering File", {{"Text Files(*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}});
    const std::string extension = path.extension().string();
    // The chooser also offers all files, but a choice such as "order.csv" becomes an empty path,
    // which adds nothing and shows no message. A dismissed chooser that gives an empty path ends
    // the same way.
    addPartialOrderFrom(extension == ".txt" || extension == ".TXT" ? path
                                                                   : std::filesystem::path());
}

void NetworkDocument::addPartialOrderFrom(const std::filesystem::path& path) {
    // Checked here as well, because this method can be called without going through the menu's
    // enabled state.
    if (!canAddPartialOrder()) {
        return;
    }
    if (!path.empty()) {
        loadCheckedOrder(*network_, path, prompter_, MissingOrderFile::AddsNothing);
    }
}

}  // namespace quillmap
