/*
 * Runs a learning run behind a modal Qt window. The constructor chains a result channel, worker
 * threads, the run and its button rules, then lays out the widgets, and Start copies the widgets'
 * values into the run and starts the timers. Workers push results from their own threads; a queued
 * call brings them to the user-interface thread, where they are fed to the run one at a time and
 * the labels and chart are redrawn. Whichever step finds the run closed calls finish(), which
 * stops the timers and ends the dialog as accepted or rejected.
 */
#include "ui/dialogs/computation_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "common/number_format.h"
#include "model/network_file.h"
#include "ui/dialogs/learning_chart.h"
#include "ui/dialogs/qt_prompter.h"

namespace quillmap {

namespace {

// The order of the tests decides the caption: a closed run reads "ended" whatever stopping() says,
// and a stopping run reads "finishing up" whichever phase it is in. The switch therefore sees a
// run that is still going or has not begun.
QString phaseText(const LearningRun& run) {
    if (run.closed()) {
        return QStringLiteral("ended");
    }
    if (run.stopping()) {
        return QStringLiteral("finishing up");
    }
    switch (run.phase()) {
    case RunPhase::Waiting:
        return QStringLiteral("waiting for Start");
    case RunPhase::PhaseOne:
        return run.mode() == RunMode::Randomization ? QStringLiteral("randomization")
                                                    : QStringLiteral("Phase I, greedy search");
    case RunPhase::PhaseTwo:
        return QStringLiteral("Phase II, greedy search and local changes");
    case RunPhase::Closed:
        break;
    }
    return QStringLiteral("ended");
}

// Fractions of a second are dropped, and hours are neither padded nor wrapped into days. For
// example 3725.9 becomes 3725, giving 3725 / 3600 = 1, 62 % 60 = 02 and 3725 % 60 = 05, shown as
// "1:02:05"; 90000 shows as "25:00:00".
QString elapsedText(double seconds) {
    const auto whole = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

ComputationDialog::ComputationDialog(const CanvasNet& network, RunMode mode, Prompter& prompter,
                                     ComputationOptions options, QWidget* parent)
    : QDialog(parent), prompter_(prompter), options_(std::move(options)) {
    // Set before any worker exists: each push asks the user-interface thread, by a queued
    // call, to take what has arrived.
    results_.setNotify([this] {
        // The exchange lets one push of a burst post the call, even when several workers push at
        // the same moment: five results that arrive before the event loop turns cost one
        // takeResults(), which drains them all. takeResults() clears the flag again.
        if (!takePosted_.exchange(true)) {
            QMetaObject::invokeMethod(this, [this] { takeResults(); }, Qt::QueuedConnection);
        }
    });
    // The order of these three matters, because each object is built on the one before it: the
    // threads on the channel, the run on the threads, the controls on the run.
    threads_ = std::make_unique<WorkerThreads>(results_, options_.workerThreads);
    run_ = std::make_unique<LearningRun>(network, mode, prompter_, *threads_, options_.settings);
    controls_ = std::make_unique<RunControls>(*run_);

    setModal(true);
    setObjectName(QStringLiteral("Computation"));

    // A randomization run asks for a count, not a percentage.
    auto* definition = new QLabel(
        mode == RunMode::Randomization
            ? QStringLiteral("Number of random networks per prior setting:")
            : QStringLiteral("Definition of high-scoring networks:  percentage threshold"));
    numberEdit_ = new QLineEdit;
    numberEdit_->setObjectName(QStringLiteral("number"));
    numberEdit_->setMaximumWidth(80);
    percentLabel_ = new QLabel(QStringLiteral("%"));
    auto* iterations = new QLabel(QStringLiteral("Iterations:"));
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("status"));
    maxReachedLabel_ = new QLabel;
    maxReachedCaption_ = new QLabel(QStringLiteral("Max reached"));
    // These labels belong to the dialog but stay hidden; the status label's text is still set.
    for (QLabel* hidden : {iterations, statusLabel_, maxReachedLabel_, maxReachedCaption_}) {
        // An explicit hide() outlasts the showing of the dialog, which reveals just those children
        // that were not hidden themselves.
        hidden->hide();
    }
    if (mode == RunMode::Randomization) {
        percentLabel_->hide();
    }
    startButton_ = new QPushButton(QStringLiteral("Start"));
    startButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));

    // The re-estimation policy of the climbs, with the run's default chosen.
    auto* reestimationCaption = new QLabel(QStringLiteral("Re-estimate parameters:"));
    reestimationBox_ = new QComboBox;
    reestimationBox_->setObjectName(QStringLiteral("reestimate"));
    reestimationBox_->addItem(QStringLiteral("after each move (exact, slow beyond 100 genes)"),
                              static_cast<int>(ReestimationPolicy::EachMove));
    reestimationBox_->addItem(QStringLiteral("when the climb converges (structural EM)"),
                              static_cast<int>(ReestimationPolicy::Converged));
    // The items carry the policy as an int, so the choice is matched by value and the items may be
    // reordered freely. A policy without an item here would give index -1 and leave the box with
    // nothing chosen.
    reestimationBox_->setCurrentIndex(
        reestimationBox_->findData(static_cast<int>(run_->reestimation())));
    reestimationBox_->setToolTip(QStringLiteral(
        "With missing values: after each move re-estimates after every move that changes a "
        "family with missing values and scores every candidate again; structural EM climbs on "
        "fixed parameters until no move improves, then re-estimates, and gives every kept "
        "network its exact score at the end. The same on complete data."));
    if (mode == RunMode::Randomization) {
        reestimationCaption->hide();
        reestimationBox_->hide();
    }
    // Unlike the re-estimation and orientation choices, the two limits stay visible in a
    // randomization run too.
    auto* maxParentsCaption = new QLabel(QStringLiteral("Most parents per gene:"));
    maxParentsBox_ = new QSpinBox;
    maxParentsBox_->setObjectName(QStringLiteral("maxParents"));
    // The range has to be set before the value, since a spin box cuts a value to its current
    // range, 0 to 99 by default: a limit of 150 set first would end up as 99. The special text is
    // shown at the minimum, so 0 stands for no limit given.
    maxParentsBox_->setRange(0, 1000);
    maxParentsBox_->setSpecialValueText(QStringLiteral("unlimited"));
    maxParentsBox_->setValue(static_cast<int>(options_.settings.limits.maxParents.value_or(0)));
    auto* maxFamilyCellsCaption = new QLabel(QStringLiteral("Most cells per family table:"));
    maxFamilyCellsBox_ = new QSpinBox;
    maxFamilyCellsBox_->setObjectName(QStringLiteral("maxFamilyCells"));
    maxFamilyCellsBox_->setRange(0, static_cast<int>(kMaxNetworkCells));
    maxFamilyCellsBox_->setSpecialValueText(QStringLiteral("twice the cases"));
    maxFamilyCellsBox_->setValue(
        static_cast<int>(options_.settings.limits.maxFamilyCells.value_or(0)));
    maxFamilyCellsBox_->setToolTip(QStringLiteral(
        "No gene's table (its states times its parents' states) may pass this many cells; "
        "such families are never tried. By default twice the number of cases, at least 4096."));
    orientFirstBox_ = new QCheckBox(QStringLiteral("Orient edges under prior 0 first"));
    orientFirstBox_->setObjectName(QStringLiteral("orientFirst"));
    orientFirstBox_->setChecked(options_.settings.orientFirst);
    orientFirstBox_->setToolTip(QStringLiteral(
        "Each greedy climb under prior 5 first climbs under prior 0 (one pseudo-count per cell, "
        "which scores an edge differently in its two directions, so the data orient it), then "
        "under prior 5 from there. On few cases (such as 128) set a parent limit with it: "
        "prior 0 grows dense families there."));
    if (mode == RunMode::Randomization) {
        orientFirstBox_->hide();
    }

    auto* top = new QGridLayout;
    top->addWidget(definition, 0, 0);
    top->addWidget(numberEdit_, 0, 1);
    top->addWidget(percentLabel_, 0, 2);
    top->addWidget(reestimationCaption, 1, 0);
    top->addWidget(reestimationBox_, 1, 1, 1, 3);
    top->addWidget(maxParentsCaption, 2, 0);
    top->addWidget(maxParentsBox_, 2, 1);
    top->addWidget(maxFamilyCellsCaption, 3, 0);
    top->addWidget(maxFamilyCellsBox_, 3, 1);
    top->addWidget(orientFirstBox_, 4, 0, 1, 2);
    top->addWidget(iterations, 5, 0);
    top->addWidget(statusLabel_, 5, 1);
    top->addWidget(maxReachedLabel_, 6, 0);
    top->addWidget(maxReachedCaption_, 6, 1);
    // Column 4 holds no widget and takes all the spare width, so the captions and boxes stay
    // together on the left when the window is widened.
    top->setColumnStretch(4, 1);

    phaseLabel_ = new QLabel;
    jobsLabel_ = new QLabel;
    elapsedLabel_ = new QLabel;
    auto* live = new QHBoxLayout;
    for (QLabel* label : {phaseLabel_, jobsLabel_, elapsedLabel_}) {
        live->addWidget(label);
    }
    live->addStretch(1);

    chart_ = new LearningChart;
    saveChartButton_ = new QPushButton(QStringLiteral("Save Chart..."));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveChartButton_);
    buttons->addStretch(1);
    buttons->addWidget(startButton_);
    buttons->addWidget(cancelButton_);

    // The widgets above were made without a parent. Adding their layouts to the dialog's own
    // layout makes them its children, so the dialog deletes them; this is also why the hidden
    // labels are placed in the grid.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(live);
    layout->addWidget(chart_, 1);
    layout->addLayout(buttons);

    connect(startButton_, &QPushButton::clicked, this, [this] { pressStart(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { pressCancel(); });
    connect(saveChartButton_, &QPushButton::clicked, this, [this] { saveChart(); });

    // The tick may change which buttons are allowed, so the view is refreshed straight after it.
    connect(&cancelTimer_, &QTimer::timeout, this, [this] {
        controls_->onCancelTimer();
        updateView();
    });
    connect(&checkpointTimer_, &QTimer::timeout, this, [this] { run_->onCheckpointTimer(); });
    connect(&liveTimer_, &QTimer::timeout, this, [this] { updateLiveView(); });

    updateView();
    updateLiveView();
}

// The members would be destroyed in a suitable order among themselves, but takePosted_ is declared
// after them and would go first, while a worker could still push a result and reach it through the
// notification. The explicit resets end the workers before that.
ComputationDialog::~ComputationDialog() {
    // Stops the run and joins its workers while the channel and this object still exist.
    controls_.reset();
    run_.reset();
    threads_.reset();
}

// Goes through the button, so the text is set in either case but a disabled Start ignores the
// click.
void ComputationDialog::startWith(const QString& number) {
    numberEdit_->setText(number);
    startButton_->click();
}

double ComputationDialog::secondsSinceStart() const {
    return sinceStart_.isValid() ? static_cast<double>(sinceStart_.elapsed()) / 1000.0 : 0.0;
}

void ComputationDialog::pressStart() {
    if (!controls_->startEnabled()) {
        return;
    }
    // The boxes are read here, once per start. In a randomization run the hidden ones still hand
    // over the values they were given by the constructor.
    run_->setReestimation(static_cast<ReestimationPolicy>(reestimationBox_->currentData().toInt()));
    SearchLimits limits;
    // A 0 is not passed on as a limit of zero: the field is left untouched. Typing 3 sets
    // maxParents to 3.
    if (const int parents = maxParentsBox_->value(); parents > 0) {
        limits.maxParents = static_cast<std::uint32_t>(parents);
    }
    if (const int cells = maxFamilyCellsBox_->value(); cells > 0) {
        limits.maxFamilyCells = static_cast<std::uint64_t>(cells);
    }
    run_->setLimits(limits);
    run_->setOrientFirst(orientFirstBox_->isChecked());
    StartRequest request;
    request.typedNumber = toStdString(numberEdit_->text());
    request.continuePreviousWork = options_.continuePreviousWork;
    request.outputFolder = options_.outputFolder;
    const StartOutcome outcome = run_->start(request);
    controls_->afterStart();
    if (outcome == StartOutcome::Started) {
        // The clock starts after start() has returned, so time spent answering its questions does
        // not count as elapsed.
        sinceStart_.start();
        // QTimer takes an int of milliseconds, and an interval of 0 would fire on every turn of
        // the event loop. 0 therefore becomes 1, 1000 stays 1000, and a count too large for an int
        // becomes the largest int.
        const auto interval = [](std::chrono::milliseconds value) {
            return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                value.count(), 1, std::numeric_limits<int>::max()));
        };
        cancelTimer_.start(interval(run_->settings().cancelInterval));
        if (run_->checkpointTimerActive()) {
            checkpointTimer_.start(interval(run_->settings().checkpointInterval));
        }
        liveTimer_.start(interval(options_.liveViewInterval));
    }
    updateView();
    updateLiveView();
    // start() can also leave the run closed without having begun; the dialog then ends at once.
    if (run_->closed()) {
        finish();
    }
}

// Cancelling does not have to close the run at once. If it stays open, the dialog stays too, and
// takeResults() ends it when a later result closes the run.
void ComputationDialog::pressCancel() {
    if (run_->closed()) {
        return;
    }
    run_->cancel();
    controls_->afterCancel();
    if (!controls_->cancelTimerActive()) {
        cancelTimer_.stop();
    }
    updateView();
    updateLiveView();
    if (run_->closed()) {
        finish();
    }
}

// The base class is deliberately not called: while Cancel is disabled the request is ignored and
// the window stays open, otherwise the run decides whether to close.
void ComputationDialog::reject() {
    if (cancelButton_->isEnabled()) {
        pressCancel();
    }
}

void ComputationDialog::takeResults() {
    // Cleared before the channel is drained. Were it cleared afterwards, a result pushed between
    // the last take() and the clearing would post no call and could lie unnoticed. This way the
    // worst case is one extra call that finds nothing.
    takePosted_.store(false);
    while (!run_->closed()) {
        std::optional<WorkerResult> result = results_.take();
        if (!result) {
            break;
        }
        // Must come before onResult(), which is given the result by move.
        observe(*result);
        const RunPhase before = run_->phase();
        run_->onResult(std::move(*result));
        if (run_->phase() != before && !run_->closed()) {
            // A phase can begin and end within one batch of results on many threads: its
            // caption is shown as it begins, not only the batch's last.
            controls_->refresh();
            updateView();
        }
    }
    controls_->refresh();
    updateView();
    updateLiveView();
    if (run_->closed()) {
        finish();
    }
}

// What the chart learns from a result before the run takes it: the final score of a greedy
// job that ran.
void ComputationDialog::observe(const WorkerResult& result) {
    // The trace must be checked for emptiness before back() is used. Results that arrive while the
    // run is stopping are left off the chart.
    if (result.kind != WorkerKind::Greedy || result.status != WorkerResult::Status::Finished ||
        !result.job || result.job->trace.empty() || run_->stopping()) {
        return;
    }
    chart_->addFinishedJob(result.job->prior, secondsSinceStart(), result.job->trace.back());
}

// The inputs follow the Start button, so what is shown remains what pressStart() read for as long
// as Start is disabled.
void ComputationDialog::updateView() {
    setWindowTitle(toQString(controls_->caption()));
    statusLabel_->setText(toQString(controls_->statusText()));
    startButton_->setEnabled(controls_->startEnabled());
    cancelButton_->setEnabled(controls_->cancelEnabled());
    numberEdit_->setEnabled(controls_->startEnabled());
    reestimationBox_->setEnabled(controls_->startEnabled());
    maxParentsBox_->setEnabled(controls_->startEnabled());
    maxFamilyCellsBox_->setEnabled(controls_->startEnabled());
    orientFirstBox_->setEnabled(controls_->startEnabled());
}

void ComputationDialog::updateLiveView() {
    const double seconds = secondsSinceStart();
    phaseLabel_->setText(QStringLiteral("Phase: ") + phaseText(*run_));
    jobsLabel_->setText(QStringLiteral("Jobs started: %1, under way: %2 (%3 threads)")
                            .arg(run_->jobsLaunched())
                            .arg(run_->jobsRunning())
                            .arg(run_->slots()));
    elapsedLabel_->setText(QStringLiteral("Elapsed: ") + elapsedText(seconds));
    if (!run_->started()) {
        return;
    }
    // A prior without a score yet is skipped. shownBest_ remembers the last best drawn for each
    // prior, so a point is added on a change alone: with -1200.5 drawn, another refresh at -1200.5
    // adds nothing, while -1190.0 adds a point at the current time.
    for (PriorSetting prior : run_->priors()) {
        const double best = run_->record(prior).best;
        if (!isScoreSet(best)) {
            continue;
        }
        const auto shown = shownBest_.find(prior);
        if (shown == shownBest_.end() || shown->second != best) {
            chart_->addBest(prior, seconds, best);
            shownBest_[prior] = best;
        }
    }
    // Done on each refresh of a started run, even when no best score has changed.
    chart_->extendTo(seconds);
}

void ComputationDialog::finish() {
    cancelTimer_.stop();
    checkpointTimer_.stop();
    liveTimer_.stop();
    updateView();
    if (run_->closeReason() == CloseReason::Ok) {
        accept();
    } else {
        // The base version is named on purpose: this class's reject() leads to pressCancel(),
        // which returns at once for a closed run, and the dialog would never close.
        QDialog::reject();
    }
}

// Not tied to the state of the run, so the chart can be saved before or during it. An empty path
// means no file was chosen, and nothing is written; a failed save shows the reason that save()
// filled in.
void ComputationDialog::saveChart() {
    const std::filesystem::path path = prompter_.chooseSaveFile(
        "Save Chart", {{"PNG picture (*.png)", "*.png"}, {"SVG drawing (*.svg)", "*.svg"}},
        "learning.png");
    if (path.empty()) {
        return;
    }
    std::string reason;
    if (!chart_->save(path, reason)) {
        prompter_.message(Severity::Error, reason);
    }
}

}  // namespace quillmap
