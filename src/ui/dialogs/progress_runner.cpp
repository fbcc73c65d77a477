#include "ui/dialogs/progress_runner.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <exception>
#include <limits>

namespace quillmap {

namespace {

constexpr int kProgressSteps = 1000;

// A progress dialog that stays up until the work has ended: Cancel, Escape and closing the
// window only ask the work to stop.
class RunnerProgressDialog : public QProgressDialog {
  public:
    RunnerProgressDialog(QWidget* parent, const QString& label, bool stoppable,
                         std::function<void()> cancel)
        : QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, parent),
          cancel_(std::move(cancel)) {
        if (!stoppable) {
            setCancelButton(nullptr);
        }
        setWindowModality(Qt::ApplicationModal);
        setAutoReset(false);
        setAutoClose(false);
        // The runner decides when to show the dialog.
        setMinimumDuration(std::numeric_limits<int>::max());
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        connect(this, &QProgressDialog::canceled, this, [this] { cancel_(); });
    }

    void reject() override { cancel_(); }

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        cancel_();
    }

  private:
    std::function<void()> cancel_;
};

}  // namespace

ProgressRunner::ProgressRunner(QWidget* parent, QString label, std::chrono::milliseconds showAfter,
                               Stoppable stoppable)
    : parent_(parent), label_(std::move(label)), showAfter_(showAfter), stoppable_(stoppable) {
    showTimer_.setSingleShot(true);
    QObject::connect(&showTimer_, &QTimer::timeout, &context_, [this] { showDialog(); });
}

ProgressRunner::~ProgressRunner() {
    if (!worker_.joinable()) {
        return;
    }
    onDone_ = nullptr;
    cancel_.request();
    // The work may be waiting for the user-interface thread (a question of its prompter).
    while (!workerEnded_.load()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    // The queued end may already have joined it.
    if (worker_.joinable()) {
        worker_.join();
    }
    delete dialog_.data();
}

ProgressRunner::Outcome ProgressRunner::run(Work work) {
    Outcome result;
    bool ended = false;
    if (!start(std::move(work), [&](const Outcome& outcome) {
            result = outcome;
            ended = true;
            if (waiting_ != nullptr) {
                waiting_->quit();
            }
        })) {
        return result;
    }
    while (!ended) {
        QEventLoop loop;
        waiting_ = &loop;
        // User input waits until the modal dialog is up to take it.
        const bool shown = dialog_ != nullptr && dialog_->isVisible();
        loop.exec(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        waiting_ = nullptr;
    }
    return result;
}

bool ProgressRunner::start(Work work, Done whenDone) {
    if (worker_.joinable()) {
        return false;
    }
    cancel_.reset();
    workerEnded_ = false;
    estimating_ = false;
    done_ = 0;
    total_ = 0;
    progressPosted_ = false;
    onDone_ = std::move(whenDone);
    showTimer_.start(showAfter_);

    worker_ = std::thread([this, work = std::move(work)] {
        const ProgressSink progress = [this](const ProgressStep& step) {
            // Once a file is read, EM takes over, and the window says so.
            if (!estimating_.load() && step.phase == kEstimatingPhase) {
                estimating_ = true;
                QMetaObject::invokeMethod(&context_, [this] { showPhase(); },
                                          Qt::QueuedConnection);
            }
            done_ = static_cast<std::size_t>(step.done);
            total_ = static_cast<std::size_t>(step.total);
            if (!progressPosted_.exchange(true)) {
                QMetaObject::invokeMethod(
                    &context_, [this] { showProgress(); }, Qt::QueuedConnection);
            }
        };
        Outcome outcome;
        try {
            const bool finished = work(progress, cancel_);
            outcome.status = finished              ? Status::Finished
                             : cancel_.requested() ? Status::Cancelled
                                                   : Status::Failed;
        } catch (const std::exception& error) {
            outcome.status = Status::Failed;
            outcome.message = error.what();
        } catch (...) {
            outcome.status = Status::Failed;
        }
        QMetaObject::invokeMethod(&context_, [this, outcome] { finish(outcome); },
                                  Qt::QueuedConnection);
        workerEnded_ = true;
    });
    return true;
}

void ProgressRunner::cancel() {
    cancel_.request();
    if (dialog_ != nullptr) {
        if (QPushButton* button = dialog_->findChild<QPushButton*>()) {
            button->setEnabled(false);
        }
    }
}

QProgressDialog* ProgressRunner::dialog() const {
    return dialog_;
}

void ProgressRunner::showDialog() {
    if (!worker_.joinable() || workerEnded_.load()) {
        return;
    }
    // Work that must not be interrupted ignores Escape and the window's close as well.
    dialog_ = new RunnerProgressDialog(parent_, label_, stoppable_ == Stoppable::Yes, [this] {
        if (stoppable_ == Stoppable::Yes) {
            cancel();
        }
    });
    showPhase();
    showProgress();
    dialog_->show();
    if (cancel_.requested()) {
        cancel();
    }
    // Leave the wait that holds back user input: the dialog takes it now.
    if (waiting_ != nullptr) {
        waiting_->quit();
    }
}

void ProgressRunner::showPhase() {
    if (dialog_ != nullptr && estimating_.load()) {
        dialog_->setLabelText(kEstimatingLabel);
    }
}

void ProgressRunner::showProgress() {
    progressPosted_ = false;
    if (dialog_ == nullptr) {
        return;
    }
    const std::size_t total = total_.load();
    const std::size_t done = std::min(done_.load(), total);
    // EM reports the cases of one iteration, and how many iterations it takes is known only
    // at the end: the bar runs as busy rather than filling up again and again, or standing at
    // 100 % when an iteration passes between two reports.
    if (total == 0 || estimating_.load()) {
        dialog_->setRange(0, 0);
        return;
    }
    dialog_->setRange(0, kProgressSteps);
    dialog_->setValue(static_cast<int>(static_cast<long double>(done) * kProgressSteps / total));
}

void ProgressRunner::finish(const Outcome& outcome) {
    worker_.join();
    showTimer_.stop();
    delete dialog_.data();
    // The caller may start the next work from done.
    const Done done = std::move(onDone_);
    onDone_ = nullptr;
    if (done) {
        done(outcome);
    }
}

bool runWithProgressWindow(const QString& label, const std::function<bool()>& work,
                           std::chrono::milliseconds showAfter) {
    const auto justWork = [&work](const ProgressSink&, const Cancellation&) { return work(); };
    return runWithProgressWindow(label, ProgressRunner::Work(justWork), showAfter);
}

bool runWithProgressWindow(const QString& label, const ProgressRunner::Work& work,
                           std::chrono::milliseconds showAfter) {
    ProgressRunner runner(QApplication::activeWindow(), label, showAfter,
                          ProgressRunner::Stoppable::No);
    return runner.run(work).status == ProgressRunner::Status::Finished;
}

}  // namespace quillmap
