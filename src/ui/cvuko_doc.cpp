/*
 * Wraps the core network document for the desktop: it keeps the file name, the modified state last
 * announced and the undo history, and passes the core's view updates on as Qt signals. Long work
 * goes through whileBusy, which marks the document busy and holds view updates back until the work
 * ends. Dialogs and progress windows are reached through replaceable functions that the
 * constructor fills with defaults. Network edits are bracketed by beginEdit and endEdit; undo and
 * redo rebuild the network from a snapshot's text and then bind its data again.
 */
#include "ui/cvuko_doc.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include "clusters/cluster_nodes.h"
#include "common/user_error.h"
#include "editing/kept_expert_cpds.h"
#include "editing/network_from_data.h"
#include "inference/em.h"
#include "model/data_binding.h"
#include "ui/text_file_viewer.h"
#include "ui/undo_step_clusters.h"

namespace quillmap {

namespace {

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

}  // namespace

CVukoDoc::CVukoDoc(Prompter& prompter, QObject* parent)
    : QObject(parent), document_(prompter) {
    document_.addObserver(this);
    document_.setClusterRenamer(renameClusterOfNode);
    closeQuestion_ = [](const QString& text) {
        return QMessageBox::question(nullptr, QStringLiteral("Quillmap v1.0"), text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };
    savePathChooser_ = [](const QString& suggested) {
        QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save As"), suggested,
                                                    QStringLiteral("BN Files (*.bn)"));
        // Only a name without any suffix gets the extension: "net" becomes "net.bn", while
        // "net.txt" stays as typed.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
            path += QStringLiteral(".bn");
        }
        return path;
    };
    progressPort_ = [](const QString& label, ProgressRunner::Work work) {
        ProgressRunner runner(QApplication::activeWindow(), label);
        return runner.run(std::move(work));
    };
    uninterruptedPort_ = [](const QString& label, const ProgressRunner::Work& work) {
        return runWithProgressWindow(label, work);
    };
    // EM that the core starts by itself comes through here. When the document is already busy,
    // runUninterrupted runs it in place instead of opening a second progress window.
    document_.setSettleRunner([this](const std::function<bool()>& work) {
        return runWithoutInterruption(kEstimatingLabel, work);
    });
}

CVukoDoc::~CVukoDoc() = default;

// The core's observer callback. The modified flag is compared with the last one announced, so
// modifiedChanged is sent only when the flag really changed, whichever core command changed it.
void CVukoDoc::update(UpdateHint hint) {
    if (busy_.load()) {
        // From the worker: the views hear it once the work has ended.
        const std::lock_guard<std::mutex> lock(heldHintsMutex_);
        heldHints_.push_back(hint);
        return;
    }
    Q_EMIT updated(hint);
    if (document_.modified() != lastModified_) {
        lastModified_ = document_.modified();
        Q_EMIT modifiedChanged(lastModified_);
    }
}

void CVukoDoc::setModified(bool modified) {
    document_.setModified(modified);
    if (modified != lastModified_) {
        lastModified_ = modified;
        Q_EMIT modifiedChanged(modified);
    }
}

QString CVukoDoc::title() const {
    return pathName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(pathName_).fileName();
}

void CVukoDoc::newDocument() {
    pathName_.clear();
    history_.clear();
    document_.newDocument();
    setModified(false);
    Q_EMIT undoStateChanged();
}

bool CVukoDoc::openDocument(const QString& path) {
    // The steps describe the network being replaced, so they go before the open and stay gone if
    // it fails. The path name, in contrast, changes only after success.
    history_.clear();
    Q_EMIT undoStateChanged();
    if (!document_.open(toPath(path))) {
        return false;
    }
    pathName_ = QFileInfo(path).absoluteFilePath();
    setModified(false);
    return true;
}

bool CVukoDoc::saveDocument(const QString& path) {
    if (!document_.save(toPath(path))) {
        return false;
    }
    // Stored only once the write succeeded, and as an absolute path, so a later save reaches the
    // same file even if the working directory has changed.
    pathName_ = QFileInfo(path).absoluteFilePath();
    setModified(false);
    return true;
}

bool CVukoDoc::save() {
    if (pathName_.isEmpty()) {
        return saveAs();
    }
    return saveDocument(pathName_);
}

bool CVukoDoc::saveAs() {
    const QString path = savePathChooser_(pathName_.isEmpty() ? title() : pathName_);
    return !path.isEmpty() && saveDocument(path);
}

// Without changes or without a network there is nothing to ask. On Yes the result is that of save,
// so cancelling the file chooser of an untitled document also returns false and keeps the document
// open.
bool CVukoDoc::saveModified() {
    if (!isModified() || network() == nullptr) {
        return true;
    }
    const int answer = closeQuestion_(QStringLiteral("Save changes to %1?").arg(title()));
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    if (answer == QMessageBox::No) {
        return true;
    }
    return save();
}

UndoStep CVukoDoc::snapshot() {
    const CanvasNet* net = document_.network();
    return net == nullptr ? UndoStep{} : takeUndoStep(*net, stepClusters_);
}

void CVukoDoc::beginEdit(const QString& action, bool continuesLast) {
    history_.beginEdit(snapshot(), action.toStdString(), continuesLast);
}

// Tolerates a missing beginEdit through editOpen. If the network has gone since the edit began,
// there is no state to compare with and the edit is dropped. The signal is sent only when the
// history reports a new step.
void CVukoDoc::endEdit() {
    if (document_.network() == nullptr) {
        history_.dropEdit();
    } else if (history_.editOpen() && history_.endEdit(snapshot())) {
        Q_EMIT undoStateChanged();
    }
}

QString CVukoDoc::undoAction() const {
    return QString::fromStdString(history_.undoAction());
}

QString CVukoDoc::redoAction() const {
    return QString::fromStdString(history_.redoAction());
}

void CVukoDoc::undo() {
    if (!history_.canUndo() || busy()) {
        return;
    }
    // The present state must be captured before restore replaces the network: the history takes it
    // for the opposite direction, and restore needs it to see which clusters were renamed.
    UndoStep current = snapshot();
    const UndoStep step = history_.undo(current);
    restore(current, step);
    Q_EMIT undoStateChanged();
}

void CVukoDoc::redo() {
    if (!history_.canRedo() || busy()) {
        return;
    }
    UndoStep current = snapshot();
    const UndoStep step = history_.redo(current);
    restore(current, step);
    Q_EMIT undoStateChanged();
}

// Order matters here. The data path is read from the old network, the text then replaces that
// network, the clusters are put back into the new one, and only then is the data bound to it. The
// closing NewDocument hint makes the views let go of what they tracked in the old network.
void CVukoDoc::restore(const UndoStep& current, const UndoStep& step) {
    std::filesystem::path dataPath;
    if (document_.hasData() && document_.network()->dataSet) {
        dataPath = document_.network()->dataSet->sourcePath();
    }
    if (!document_.openText(step.text)) {
        // Our own text always reads back; keep an empty network rather than none at all.
        document_.newDocument();
    }
    restoreClusters(*document_.network(), step);
    if (!writeRenamedClusters(current, step)) {
        prompter().message(Severity::Error, "Fail to open .gci/_cluster.cdt files to write");
    }
    if (!dataPath.empty()) {
        // Binding the data again rebuilds every table; the expert CPDs are the step's own.
        KeptExpertCpds expert(*document_.network());
        runInBackground(QStringLiteral("Loading data cases..."),
                        [&](const ProgressSink& progress, const Cancellation& cancel) {
                            return document_.loadDataCasesFrom(dataPath, progress, cancel) ==
                                   NetworkDocument::LoadResult::Loaded;
                        });
        expert.putBack(*document_.network());
    } else if (step.clusterCasesBound) {
        // The cluster nodes' profiles are the only data: estimated again as when they came.
        try {
            reestimate(*document_.network());
        } catch (const UserError& error) {
            prompter().message(Severity::Error, error.what());
        }
    }
    setModified(true);
    document_.updateAllViews(UpdateHint::NewDocument);
}

// The signal goes out before busy_ is set because views take a picture of the network on hearing
// it, and their painting refuses to read the network once the document is busy. Afterwards busy_
// is cleared before the held hints are replayed; otherwise update would only queue them again.
void CVukoDoc::whileBusy(const std::function<void()>& work) {
    Q_EMIT busyChanged(true);
    busy_ = true;
    work();
    busy_ = false;
    std::vector<UpdateHint> held;
    {
        // Swapped out under the lock and replayed without it, so that a view's handler may cause
        // further updates without a deadlock on the mutex.
        const std::lock_guard<std::mutex> lock(heldHintsMutex_);
        held.swap(heldHints_);
    }
    Q_EMIT busyChanged(false);
    for (const UpdateHint hint : held) {
        update(hint);
    }
}

bool CVukoDoc::runWithoutInterruption(const QString& label, const std::function<bool()>& work) {
    return runUninterrupted(label,
                            [&work](const ProgressSink&, const Cancellation&) { return work(); });
}

bool CVukoDoc::runUninterrupted(const QString& label, const ProgressRunner::Work& work) {
    // Nested work must not enter whileBusy again: the inner call would clear busy_ while the outer
    // work still owns the network. Work from another thread stays there too, since the progress
    // window belongs to the user-interface thread.
    if (busy_.load() || QThread::currentThread() != thread()) {
        return work({}, neverCancelled());
    }
    bool done = false;
    whileBusy([&] { done = uninterruptedPort_(label, work); });
    return done;
}

ProgressRunner::Outcome CVukoDoc::runInBackground(const QString& label,
                                                  ProgressRunner::Work work) {
    // Refuses rather than queues: the work is not run at all and a default outcome comes back.
    // Callers therefore set their own result variable to a sensible value before calling.
    if (busy_.load()) {
        return {};
    }
    ProgressRunner::Outcome outcome;
    whileBusy([&] { outcome = progressPort_(label, std::move(work)); });
    if (outcome.status == ProgressRunner::Status::Failed && !outcome.message.empty()) {
        // Only what the work did not catch itself (out of memory, say) arrives here.
        prompter().message(Severity::Error, outcome.message);
    }
    return outcome;
}

NetworkDocument::EstimationRunner CVukoDoc::backgroundEstimation() {
    return [this](const NetworkDocument::EstimationWork& work) {
        // The runner only learns whether the work finished, so the exact result travels through
        // this variable. It stays Cancelled if the work never starts. Capturing it by reference
        // relies on the port returning only after the work has ended.
        auto result = NetworkDocument::EstimateResult::Cancelled;
        runInBackground(QStringLiteral("Estimating the tables by EM..."),
                        [&](const ProgressSink& progress, const Cancellation& cancel) {
                            result = work(progress, cancel);
                            return result == NetworkDocument::EstimateResult::Done;
                        });
        return result;
    };
}

NetworkDocument::EstimationRunner CVukoDoc::uninterruptedEstimation() {
    return [this](const NetworkDocument::EstimationWork& work) {
        auto result = NetworkDocument::EstimateResult::Failed;
        runUninterrupted(kEstimatingLabel, [&](const ProgressSink& progress, const Cancellation&) {
            // Passes its own never-cancelled token on, whatever token the port supplies. Failed
            // remains the result if the work does not get to assign one.
            result = work(progress, neverCancelled());
            return result == NetworkDocument::EstimateResult::Done;
        });
        return result;
    };
}

NetworkDocument::LoadResult CVukoDoc::loadDataCases() {
    CanvasNet* net = network();
    if (!document_.canLoadData() || net == nullptr) {
        return NetworkDocument::LoadResult::NotLoaded;
    }
    const std::filesystem::path path = askDataFile(prompter());
    if (path.empty()) {
        // The command makes an unset prior 0 before it asks; the load below does it itself and
        // puts it back when it is cancelled.
        if (net->priorSetting == kPriorUnset) {
            net->setPrior(0);
        }
        return NetworkDocument::LoadResult::NotLoaded;
    }
    return loadDataCasesFrom(path);
}

NetworkDocument::LoadResult CVukoDoc::loadDataCasesFrom(const std::filesystem::path& path) {
    auto result = NetworkDocument::LoadResult::NotLoaded;
    runInBackground(QStringLiteral("Loading data cases..."),
                    [&](const ProgressSink& progress, const Cancellation& cancel) {
                        result = document_.loadDataCasesFrom(path, progress, cancel);
                        return result == NetworkDocument::LoadResult::Loaded;
                    });
    if (result == NetworkDocument::LoadResult::EstimationFailed) {
        // The data went again; say why rather than leave the user guessing.
        prompter().message(Severity::Error, document_.estimationFailure());
    }
    return result;
}

// Reads the file twice: first as plain rows to make the nodes, then through loadDataCasesFrom as
// cases for those nodes. Once the nodes exist the method returns true, even if that second load is
// cancelled or fails; the nodes then stay without data.
bool CVukoDoc::buildFromDataFile(const std::filesystem::path& path, const NodeProperties& values,
                                 const std::function<void(CanvasNet&)>& layout) {
    CanvasNet* net = network();
    if (net == nullptr || net->nodeCount() != 0) {
        return false;
    }
    DataSet rows;
    std::string extension = path.extension().string();
    // path::extension includes the dot, so ".txt" becomes "txt". An empty extension has no
    // character to erase.
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    const ProgressRunner::Outcome read =
        runInBackground(QStringLiteral("Reading the data file..."),
                        [&](const ProgressSink& progress, const Cancellation& cancel) {
                            return rows.loadFile(path, extension == "TXT" ? "txt" : extension,
                                                 prompter(), progress, cancel);
                        });
    // A cancelled read ends silently because the user asked for it; any other unfinished read gets
    // a message.
    if (read.status == ProgressRunner::Status::Cancelled) {
        return false;
    }
    if (read.status != ProgressRunner::Status::Finished) {
        prompter().message(Severity::Error, "Failed on opening database.\n");
        return false;
    }
    try {
        addDataRowNodes(*net, rows, values);
    } catch (const UserError& error) {
        prompter().message(Severity::Error, error.what());
        // The failure may come after some nodes were added, so the partly filled network is thrown
        // away whole.
        document_.newDocument();
        return false;
    }
    layout(*net);
    setModified(true);
    document_.updateAllViews(UpdateHint::NewDocument);
    loadDataCasesFrom(path);
    report(QStringLiteral("%1 nodes from %2")
               .arg(net->nodeCount())
               .arg(QString::fromStdString(path.filename().string())));
    return true;
}

void CVukoDoc::viewDataCases() {
    TextFileViewer viewer;
    document_.viewDataCases(viewer, toPath(QDir::tempPath()));
}

void CVukoDoc::purgeDataCases() {
    document_.purgeDataCases();
}

void CVukoDoc::evaluateAllNodes() {
    document_.evaluateAllNodes(backgroundEstimation());
}

void CVukoDoc::runEmFromCanvas() {
    document_.runEmFromCanvas(backgroundEstimation());
}

bool CVukoDoc::switchPrior(PriorSetting prior, NetworkDocument::PriorControl control) {
    const bool estimated = document_.switchPrior(
        prior, control, [this] { return loadDataCases() == NetworkDocument::LoadResult::Loaded; },
        uninterruptedEstimation());
    // The command may have marked the document: the windows' titles hear it.
    setModified(document_.modified());
    return estimated;
}

void CVukoDoc::addPartialOrder() {
    if (document_.canAddPartialOrder()) {
        document_.addPartialOrder();
    }
}

BnNode* CVukoDoc::singleSelectedNode() const {
    if (document_.selection().size() != 1) {
        return nullptr;
    }
    // The cast gives null for a selected edge, so callers need only the one null test.
    return dynamic_cast<BnNode*>(document_.selection().front());
}

void CVukoDoc::copyDataCpdToExpert() {
    BnNode* node = singleSelectedNode();
    if (node == nullptr || !node->hasDataTables()) {
        return;
    }
    beginEdit(QStringLiteral("Copy Data CPD to Expert CPD"));
    node->copyDataToExpert();
    setModified(true);
    endEdit();
}

void CVukoDoc::copyAllDataCpdsToExpert() {
    CanvasNet* net = network();
    if (net == nullptr) {
        return;
    }
    // One bracket round the whole loop makes all the copies a single undo step.
    beginEdit(QStringLiteral("Copy data CPD to expert CPD"));
    for (BnNode* node : net->bnNodes()) {
        if (node->hasDataTables()) {
            node->copyDataToExpert();
        }
    }
    endEdit();
}

}  // namespace quillmap
