#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "common/progress.h"

class QEventLoop;
class QProgressDialog;

namespace quillmap {

// Runs long work (loading a data file, EM) on a worker thread while the user-interface thread
// goes on. A progress dialog with Cancel appears once the work has lasted showAfter; Cancel
// requests the Cancellation the work was given. The work's progress moves the dialog's bar; once
// it reports EM's phase (kEstimatingPhase), the label says kEstimatingLabel and the bar runs
// as busy. The outcome comes back to the user-interface thread by a queued call. Until the
// dialog shows, user input waits, so nothing can touch what the work is using.
class ProgressRunner {
  public:
    // Returns true when it did its work, false when it stopped early or failed (having said
    // why through its prompter). A failure that carries a message for the user is thrown.
    using Work = std::function<bool(const ProgressSink& progress, const Cancellation& cancel)>;

    enum class Status { Finished, Cancelled, Failed };
    struct Outcome {
        Status status = Status::Failed;
        std::string message;  // what a failure threw
    };
    using Done = std::function<void(const Outcome&)>;

    // Work that may be stopped shows Cancel; work that must run without interruption does not
    // (the window still repaints meanwhile).
    enum class Stoppable { Yes, No };
    explicit ProgressRunner(QWidget* parent, QString label,
                            std::chrono::milliseconds showAfter = std::chrono::milliseconds(500),
                            Stoppable stoppable = Stoppable::Yes);
    // A running work is asked to stop and waited for; its outcome is then not delivered.
    ~ProgressRunner();
    ProgressRunner(const ProgressRunner&) = delete;
    ProgressRunner& operator=(const ProgressRunner&) = delete;

    // Runs work and returns its outcome; events are processed meanwhile.
    Outcome run(Work work);
    // Starts work and returns at once; whenDone is called on the user-interface thread. Only one
    // work runs at a time: false when one is running.
    bool start(Work work, Done whenDone);

    bool running() const { return worker_.joinable(); }
    // What the Cancel button does.
    void cancel();
    // The progress dialog while it is shown; null before.
    QProgressDialog* dialog() const;

  private:
    void showDialog();
    void showProgress();
    void finish(const Outcome& outcome);
    void showPhase();

    QPointer<QWidget> parent_;
    QString label_;
    std::chrono::milliseconds showAfter_;
    Stoppable stoppable_;
    // Receives the queued calls from the worker; destroyed with the runner, so none arrives
    // after it.
    QObject context_;
    QTimer showTimer_;
    QPointer<QProgressDialog> dialog_;
    QEventLoop* waiting_ = nullptr;

    Cancellation cancel_;
    std::thread worker_;
    std::atomic<bool> workerEnded_{false};
    std::atomic<bool> estimating_{false};  // the work has reported EM's phase: label and bar say so
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
    std::atomic<bool> progressPosted_{false};
    Done onDone_;
};

// The label of the progress window while EM runs: after the reading of a data file, and in the
// work that must not be interrupted.
inline const QString kEstimatingLabel = QStringLiteral("Estimating...");

// Runs work that may not be interrupted on a worker thread, with a progress window over the
// active window that says label, has no Cancel and shows once the work has lasted showAfter;
// the window's thread goes on with its events meanwhile. Returns what work returned.
bool runWithProgressWindow(const QString& label, const std::function<bool()>& work,
                           std::chrono::milliseconds showAfter = std::chrono::milliseconds(500));
// The same for work that reports its progress; its cancellation is never requested.
bool runWithProgressWindow(const QString& label, const ProgressRunner::Work& work,
                           std::chrono::milliseconds showAfter = std::chrono::milliseconds(500));

}  // namespace quillmap
