#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "editing/network_document.h"
#include "editing/node_properties.h"
#include "editing/undo_history.h"
#include "ui/dialogs/progress_runner.h"

namespace quillmap {

// The network document of the desktop application: a Qt shell over NetworkDocument that adds
// the file name, the close question, and undo and redo of network edits. Views listen to
// updated().
class CVukoDoc : public QObject, private DocumentObserver {
    Q_OBJECT

  public:
    explicit CVukoDoc(Prompter& prompter, QObject* parent = nullptr);
    ~CVukoDoc() override;

    NetworkDocument& core() { return document_; }
    Prompter& prompter() { return document_.prompter(); }
    CanvasNet* network() { return document_.network(); }
    const std::vector<GraphElement*>& selection() const { return document_.selection(); }
    void addToSelection(GraphElement* shape) { document_.addToSelection(shape); }
    void clearSelection() { document_.clearSelection(); }
    void updateAllViews(UpdateHint hint) { document_.updateAllViews(hint); }

    bool isModified() const { return document_.modified(); }
    void setModified(bool modified);

    // The file the document was opened from or saved to; empty for a new document.
    const QString& pathName() const { return pathName_; }
    QString title() const;

    void newDocument();
    bool openDocument(const QString& path);
    bool saveDocument(const QString& path);
    // Asks whether to save a modified document: true when it may be closed (saved, or the
    // changes are to be dropped), false when the user cancelled or the save failed.
    bool saveModified();
    // Answers the close question; the default asks with a message box. Returns
    // QMessageBox::Yes, No or Cancel.
    using CloseQuestion = std::function<int(const QString& text)>;
    void setCloseQuestion(CloseQuestion question) { closeQuestion_ = std::move(question); }
    // Chooses the path for "Save As"; empty when cancelled.
    using SavePathChooser = std::function<QString(const QString& suggested)>;
    void setSavePathChooser(SavePathChooser chooser) { savePathChooser_ = std::move(chooser); }
    bool save();
    bool saveAs();

    // Undo and redo of network edits. An edit is bracketed by beginEdit and endEdit; when the
    // network's text or gene clusters differ afterwards, the state before becomes an undo step
    // named by action ("Add Edge"). An edit that continues the last one (the next arrow-key
    // nudge of a run) joins its step, so that one undo takes the whole run back.
    void beginEdit(const QString& action, bool continuesLast = false);
    void endEdit();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // What undo and redo would take back or do again; empty when nothing.
    QString undoAction() const;
    QString redoAction() const;
    void undo();
    void redo();

    // Long work (loading data cases, EM) runs on a worker thread through this port, which
    // returns how it ended; the default shows a ProgressRunner over the active window. While it
    // runs the document is busy: the network belongs to the work, views keep the picture they
    // had and read nothing, and the work's view updates are held back until it ends.
    using ProgressPort =
        std::function<ProgressRunner::Outcome(const QString& label, ProgressRunner::Work work)>;
    void setProgressPort(ProgressPort port) { progressPort_ = std::move(port); }
    bool busy() const { return busy_.load(); }
    // Runs work that must not be interrupted (EM after an edit or a prior switch) off the
    // user-interface thread while the document is busy; its progress window says label and has
    // no Cancel. Returns what work returned. Work asked for while the document is already busy,
    // or from another thread, runs at once where it is.
    bool runWithoutInterruption(const QString& label, const std::function<bool()>& work);
    // The port behind runWithoutInterruption: runs work, which reports to its progress and is
    // never stopped, and says whether it finished. Tests replace it.
    using UninterruptedPort =
        std::function<bool(const QString& label, const ProgressRunner::Work& work)>;
    void setUninterruptedPort(UninterruptedPort port) { uninterruptedPort_ = std::move(port); }

    // Tells the user what a command did, in the status bar.
    void report(const QString& text) { Q_EMIT statusMessage(text); }

    // "New Network from Data File...": fills this new, empty document with one node per row of
    // the data file (states, type and limits from values), lays them out with layout, then
    // loads the file as data cases and estimates, each step with progress. False (after saying
    // why) when the file cannot be read or its rows cannot become nodes.
    bool buildFromDataFile(const std::filesystem::path& path, const NodeProperties& values,
                           const std::function<void(CanvasNet&)>& layout);

    // Document commands.
    NetworkDocument::LoadResult loadDataCases();
    // Loads a chosen data file as data cases and estimates, with progress.
    NetworkDocument::LoadResult loadDataCasesFrom(const std::filesystem::path& path);
    void viewDataCases();
    void purgeDataCases();
    void evaluateAllNodes();
    // The canvas's EM button.
    void runEmFromCanvas();
    // The canvas's prior radios and prior box: the document command, with the data file asked
    // for when none is bound and EM without interruption, with progress. True when EM ran and
    // succeeded.
    bool switchPrior(PriorSetting prior, NetworkDocument::PriorControl control);
    void addPartialOrder();
    bool canAddPartialOrder() const { return document_.canAddPartialOrder(); }
    bool hasData() const { return document_.hasData(); }
    bool canLoadData() const { return document_.canLoadData(); }
    // "Copy Data CPD to Expert CPD" on the one selected node.
    void copyDataCpdToExpert();
    // "Copy data CPD to expert CPD" of the empty canvas: every node with tables.
    void copyAllDataCpdsToExpert();
    // The one selected node, or null.
    BnNode* singleSelectedNode() const;

  Q_SIGNALS:
    void updated(quillmap::UpdateHint hint);
    // Sent before long work starts (views keep their picture) and after it has ended.
    void busyChanged(bool busy);
    void modifiedChanged(bool modified);
    void undoStateChanged();
    // A short report of what a command did (or why it did nothing), for the status bar.
    void statusMessage(const QString& text);

  private:
    void update(UpdateHint hint) override;
    ProgressRunner::Outcome runInBackground(const QString& label, ProgressRunner::Work work);
    // Runs work (which hands the network to another thread) with the document busy, then lets
    // the views hear what the work held back.
    void whileBusy(const std::function<void()>& work);
    NetworkDocument::EstimationRunner backgroundEstimation();
    // The same without Cancel, for EM that must not be interrupted.
    NetworkDocument::EstimationRunner uninterruptedEstimation();
    // Runs work through the uninterrupted port while the document is busy.
    bool runUninterrupted(const QString& label, const ProgressRunner::Work& work);
    UndoStep snapshot();
    // Goes from current, the state now, to step.
    void restore(const UndoStep& current, const UndoStep& step);

    NetworkDocument document_;
    QString pathName_;
    CloseQuestion closeQuestion_;
    SavePathChooser savePathChooser_;
    UndoHistory history_;
    UninterruptedPort uninterruptedPort_;
    // The gene clusters of the latest step, shared by the steps that follow while they last.
    std::shared_ptr<const GeneClusterData> stepClusters_;
    bool lastModified_ = false;
    ProgressPort progressPort_;
    std::atomic<bool> busy_{false};
    std::mutex heldHintsMutex_;
    std::vector<UpdateHint> heldHints_;
};

}  // namespace quillmap
