/*
 * Wraps the core averaged-network document for Qt: opens and saves go to the core, and its
 * observer callbacks come back out as the changed signal. Long work passes through runLong or
 * runWithoutInterruption, which set busy_ and send busyChanged around it. While busy_ is set,
 * observer callbacks send nothing; runLong sends changed itself once the work is over. A failed
 * open or save leaves the path and the picked ids as they were.
 */
#include "ui/cmatrix_reprent_doc.h"

#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include "averaging/reference_commands.h"
#include "ui/dialogs/progress_runner.h"

namespace quillmap {

CMatrixReprentDoc::CMatrixReprentDoc(Prompter& prompter, ApplicationState& state, QObject* parent)
    : QObject(parent), document_(prompter, state) {
    // The observer is a base of this object and document_ is a member, so the observer outlives
    // the document that calls it.
    document_.addObserver(this);
}

QString CMatrixReprentDoc::title() const {
    return pathName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(pathName_).fileName();
}

void CMatrixReprentDoc::setModified(bool modified) {
    const bool was = document_.modified();
    document_.setModified(modified);
    if (was != modified) {
        Q_EMIT changed();
    }
}

void CMatrixReprentDoc::averagedDocumentChanged() {
    announceChange();
}

// A call from a worker fails the thread test first and returns without reading busy_.
void CMatrixReprentDoc::announceChange() {
    // The long commands update their views from a worker thread; the views hear of it on theirs
    // once the work is over.
    if (QThread::currentThread() == thread() && !busy_) {
        Q_EMIT changed();
    }
}

void CMatrixReprentDoc::newDocument() {
    pathName_.clear();
    selection_.clear();
    document_.newDocument();
    Q_EMIT changed();
}

bool CMatrixReprentDoc::openDocument(const QString& path) {
    if (!document_.open(path.toStdString())) {
        return false;
    }
    selection_.clear();
    pathName_ = QFileInfo(path).absoluteFilePath();
    Q_EMIT changed();
    return true;
}

// For example, "run1" becomes "run1.matrix" and "run1.txt" becomes "run1.txt.matrix", while
// "run1.MATRIX" stays. An empty path stays empty rather than turning into a file named ".matrix".
QString averagedFilePath(const QString& path) {
    if (path.isEmpty() || path.endsWith(QStringLiteral(".matrix"), Qt::CaseInsensitive)) {
        return path;
    }
    return path + QStringLiteral(".matrix");
}

bool CMatrixReprentDoc::saveDocument(const QString& chosenPath) {
    // Only a ".matrix" file opens as an averaged network again.
    const QString path = averagedFilePath(chosenPath);
    if (!document_.save(path.toStdString())) {
        return false;
    }
    pathName_ = QFileInfo(path).absoluteFilePath();
    Q_EMIT changed();
    return true;
}

bool CMatrixReprentDoc::runLong(QWidget* parent, const QString& label,
                                const ProgressRunner::Work& work) {
    // Sent while busy_ is still false, so listeners can read the document one last time.
    Q_EMIT busyChanged(true);
    busy_ = true;
    // The shared prior setting belongs to this thread: the work changes the document's copy,
    // published once it is over.
    document_.holdPrior();
    ProgressRunner runner(parent, label);
    const ProgressRunner::Outcome outcome = runner.run(work);
    document_.publishPrior();
    busy_ = false;
    Q_EMIT busyChanged(false);
    // Shown after busy_ is cleared, so views repainted meanwhile may read the document. A failure
    // with an empty message shows nothing but still returns false.
    if (outcome.status == ProgressRunner::Status::Failed && !outcome.message.empty()) {
        document_.prompter().message(Severity::Error, outcome.message);
    }
    // The average may have been rebuilt: picked nodes that are gone are dropped.
    std::erase_if(selection_,
                  [this](ElementId id) { return document_.averaged().findNode(id) == nullptr; });
    Q_EMIT changed();
    return outcome.status == ProgressRunner::Status::Finished;
}

bool CMatrixReprentDoc::runWithoutInterruption(const QString& label,
                                               const std::function<bool()>& work) {
    // Inside another long command the work runs directly on the calling thread. Going on would
    // clear busy_ and send busyChanged(false) while the outer command still holds the document.
    if (busy_) {
        return work();
    }
    Q_EMIT busyChanged(true);
    busy_ = true;
    const bool done = runWithProgressWindow(label, work);
    busy_ = false;
    Q_EMIT busyChanged(false);
    return done;
}

bool CMatrixReprentDoc::importNetworksFrom(QWidget* parent, const std::filesystem::path& folder) {
    return runLong(parent, QStringLiteral("Importing networks..."),
                   [this, folder](const ProgressSink& progress, const Cancellation& cancel) {
                       return document_.importNetworksFrom(folder, progress, cancel);
                   });
}

bool CMatrixReprentDoc::switchPrior(QWidget* parent, PriorSetting prior) {
    return runLong(parent, QStringLiteral("Re-scoring networks..."),
                   [this, prior](const ProgressSink& progress, const Cancellation& cancel) {
                       return document_.switchPrior(prior, progress, cancel);
                   });
}

bool CMatrixReprentDoc::reEvaluateWithData(QWidget* parent, const std::filesystem::path& dataPath) {
    return runLong(parent, QStringLiteral("Re-scoring networks..."),
                   [this, dataPath](const ProgressSink& progress, const Cancellation& cancel) {
                       // The qualified name is needed: the member function of the same name hides
                       // the free function here.
                       return quillmap::reEvaluateWithData(document_, dataPath, progress, cancel);
                   });
}

}  // namespace quillmap
