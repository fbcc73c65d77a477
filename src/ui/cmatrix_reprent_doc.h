#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "averaging/averaged_document.h"

class QWidget;

namespace quillmap {

// The path an averaged network is saved under: path itself when it ends with ".matrix"
// (in any case), else path with ".matrix" added.
QString averagedFilePath(const QString& path);

// The averaged-network document of the desktop application: a Qt shell over AveragedDocument.
// It keeps the nodes picked in the graph view (by id, so that a rebuilt average leaves no
// dangling pointer) and runs the long commands off the user-interface thread.
class CMatrixReprentDoc : public QObject, private AveragedDocumentObserver {
    Q_OBJECT

  public:
    CMatrixReprentDoc(Prompter& prompter, ApplicationState& state, QObject* parent = nullptr);

    AveragedDocument& core() { return document_; }
    const AveragedDocument& core() const { return document_; }
    const QString& pathName() const { return pathName_; }
    QString title() const;
    bool isModified() const { return document_.modified(); }
    void setModified(bool modified);

    // The picked nodes of the graph view; not saved.
    std::vector<ElementId>& selection() { return selection_; }
    const std::vector<ElementId>& selection() const { return selection_; }
    // True while a long command works on the document on another thread: views must not read
    // it then.
    bool busy() const { return busy_; }

    void newDocument();
    bool openDocument(const QString& path);
    // Saves under path, with ".matrix" added when path does not end with it.
    bool saveDocument(const QString& path);

    // The long commands, run on a worker thread with a progress dialog (shown over parent once
    // the work has lasted half a second) whose Cancel leaves the document as it was.
    bool importNetworksFrom(QWidget* parent, const std::filesystem::path& folder);
    bool switchPrior(QWidget* parent, PriorSetting prior);
    bool reEvaluateWithData(QWidget* parent, const std::filesystem::path& dataPath);
    // Work that cannot be stopped (a layout) on a worker thread while the document is busy, with
    // a progress window without Cancel. Returns what work returned.
    bool runWithoutInterruption(const QString& label, const std::function<bool()>& work);

  Q_SIGNALS:
    void changed();
    // Sent before a long command takes the document (views keep their picture) and after.
    void busyChanged(bool busy);

  private:
    void averagedDocumentChanged() override;
    // Runs work with progress; shows what a failure threw. True when the work finished.
    bool runLong(QWidget* parent, const QString& label,
                 const std::function<bool(const ProgressSink&, const Cancellation&)>& work);
    void announceChange();

    AveragedDocument document_;
    QString pathName_;
    std::vector<ElementId> selection_;
    bool busy_ = false;
};

}  // namespace quillmap
