#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "common/prompter.h"
#include "learning/learning_run.h"
#include "learning/result_channel.h"
#include "learning/run_controls.h"
#include "learning/worker_threads.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmap {

class LearningChart;

struct ComputationOptions {
    // Intervals of the two timers, job limit and seed of the run.
    LearningSettings settings;
    // Worker threads at once: the run keeps one job under way per thread (at least the four of
    // Phase II: the greedy and the local-change job of both prior settings).
    std::size_t workerThreads = machineCores();
    // How often the live view (phase, jobs, elapsed time, chart) is brought up to date.
    std::chrono::milliseconds liveViewInterval{1000};
    // Answers Start would otherwise ask for through the prompter.
    std::optional<bool> continuePreviousWork;
    std::optional<std::filesystem::path> outputFolder;
};

// The modal "Computation" dialog of a greedy learning run or a randomization run. It drives a
// LearningRun on the user-interface thread: Start and Cancel go to the run, the workers'
// results arrive by queued calls (the result channel's notification), timer 1 re-enables
// Cancel and timer 2 writes the checkpoint. The dialog accepts when the run closes with OK
// (every expected job reported) and rejects when it closes with cancel (nothing started, an
// invalid number, no folder). Beside the original controls it shows the run live: phase, jobs
// started, elapsed time and a chart of the scores, which can be saved as PNG or SVG.
class ComputationDialog : public QDialog {
  public:
    // network must have its ids compacted; the run works on a copy of it.
    ComputationDialog(const CanvasNet& network, RunMode mode, Prompter& prompter,
                      ComputationOptions options = {}, QWidget* parent = nullptr);
    // A run still going is stopped and its jobs waited for.
    ~ComputationDialog() override;
    ComputationDialog(const ComputationDialog&) = delete;
    ComputationDialog& operator=(const ComputationDialog&) = delete;

    // Types number into the edit box and presses Start.
    void startWith(const QString& number);

    // Cancel, Escape and closing the window: only while Cancel is enabled.
    void reject() override;

    const LearningRun& run() const { return *run_; }
    const RunControls& controls() const { return *controls_; }
    QLineEdit* numberEdit() const { return numberEdit_; }
    // When climbs with missing values estimate their parameters again (greedy learning).
    QComboBox* reestimationBox() const { return reestimationBox_; }
    // The most parents per gene; 0 is "unlimited".
    QSpinBox* maxParentsBox() const { return maxParentsBox_; }
    QSpinBox* maxFamilyCellsBox() const { return maxFamilyCellsBox_; }
    // Greedy climbs under prior 5 climb under prior 0 first (greedy learning).
    QCheckBox* orientFirstBox() const { return orientFirstBox_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    // "Jobs started: N, under way: M (T threads)" of the live view.
    QLabel* jobsLabel() const { return jobsLabel_; }
    LearningChart* chart() const { return chart_; }
    // "Save Chart...": asks for a file through the prompter and saves the chart there.
    void saveChart();

  private:
    void pressStart();
    void pressCancel();
    void takeResults();
    void observe(const WorkerResult& result);
    void updateView();
    void updateLiveView();
    void finish();
    double secondsSinceStart() const;

    Prompter& prompter_;
    ComputationOptions options_;
    // Destroyed in reverse: the run (which stops and waits for its jobs) before the threads,
    // the threads before the channel they push into.
    ResultChannel results_;
    std::unique_ptr<WorkerThreads> threads_;
    std::unique_ptr<LearningRun> run_;
    std::unique_ptr<RunControls> controls_;

    QTimer cancelTimer_;      // timer 1
    QTimer checkpointTimer_;  // timer 2
    QTimer liveTimer_;
    QElapsedTimer sinceStart_;
    // A queued call to take the results is on its way; pushes meanwhile post no other.
    std::atomic<bool> takePosted_{false};
    std::map<PriorSetting, double> shownBest_;

    QLineEdit* numberEdit_ = nullptr;
    QComboBox* reestimationBox_ = nullptr;
    QSpinBox* maxParentsBox_ = nullptr;
    QSpinBox* maxFamilyCellsBox_ = nullptr;
    QCheckBox* orientFirstBox_ = nullptr;
    QLabel* percentLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* maxReachedLabel_ = nullptr;
    QLabel* maxReachedCaption_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* phaseLabel_ = nullptr;
    QLabel* jobsLabel_ = nullptr;
    QLabel* elapsedLabel_ = nullptr;
    QPushButton* saveChartButton_ = nullptr;
    LearningChart* chart_ = nullptr;
};

}  // namespace quillmap
