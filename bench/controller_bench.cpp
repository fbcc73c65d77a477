// Rank 0 of a learning run with many worker slots, without MPI: results shaped like real
// 200-gene greedy jobs are fed to the run's controller from 16, 256 or 1 024 simulated slots,
// each one handled as rank 0 handles it (decode the result message, append the job's lines,
// merge, start the slot's next job and encode it). Reports results handled per second and the
// rate at which that many slots would finish real jobs, from a few real climbs timed first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <deque>

#include "distributed/job_message.h"
#include "distributed/progress_lines.h"
#include "learning/learning_run.h"
#include "learning/workers.h"
#include "planted_canvas.h"
#include "support/silent_prompter.h"

namespace quillmap {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kGenes = 200;
constexpr std::size_t kCases = 200;
constexpr int kRealJobs = 4;

// Real greedy jobs on a planted 200-gene network, as their workers' result messages. Two sets:
// jobs of a run that has just begun (no best known, so each job keeps every structure within
// the window of its own best) and jobs of a run under way, which start knowing the bests of
// the first set, as the controller tells every job it launches.
struct RealJobs {
    std::unique_ptr<CanvasNet> net = bench::plantedCanvas(kGenes, kCases, 23);
    std::vector<std::vector<std::uint8_t>> freshResults;
    std::vector<std::vector<std::uint8_t>> underWayResults;
    double secondsPerJob = 0.0;
    std::size_t jobBytes = 0;

    RealJobs() {
        if (!net) {
            return;
        }
        std::map<PriorSetting, double> bests{{0, -1e300}, {5, -1e300}};
        const std::map<PriorSetting, double> unknown = bests;
        double seconds = 0.0;
        for (int i = 0; i < 2 * kRealJobs; ++i) {
            const bool underWay = i >= kRealJobs;
            auto job = std::make_unique<SearchJob>();
            job->baseNet = net.get();
            job->prior = i % 2 == 0 ? 0 : 5;
            job->bestByPrior = underWay ? bests : unknown;
            job->randomStart = true;
            job->seed = static_cast<std::uint64_t>(i + 1);
            jobBytes = wire::encodeJob(static_cast<std::uint64_t>(i), *job).size();
            WorkerEnvironment environment;
            environment.outputFolder = ".";
            ResultChannel channel;
            progress_files::AppendCapture capture;
            const auto begin = Clock::now();
            greedyWorker(std::move(job), environment, channel);
            seconds += std::chrono::duration<double>(Clock::now() - begin).count();
            std::optional<WorkerResult> result = channel.waitUntil(Clock::now());
            if (!result || !result->job) {
                continue;
            }
            if (!underWay) {
                for (const auto& [prior, best] : result->job->bestByPrior) {
                    bests[prior] = std::max(bests[prior], best);
                }
            }
            (underWay ? underWayResults : freshResults)
                .push_back(wire::encodeResult(static_cast<std::uint64_t>(i), *result,
                                              wire::progressLines(capture.take(), {0, 5}, ".")));
        }
        secondsPerJob = seconds / (2 * kRealJobs);
    }
};

const RealJobs& realJobs() {
    static const RealJobs jobs;
    return jobs;
}

// Keeps the launched jobs in order, as the slots they run in, and encodes each as rank 0
// sends it.
class SimulatedSlots final : public JobLauncher {
  public:
    explicit SimulatedSlots(std::size_t slots) : slots_(slots) {}
    void launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) override {
        const auto begin = Clock::now();
        jobBytes += wire::encodeJob(nextId_++, *job).size();
        encodeSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
        environment_ = environment;
        jobs.push_back(std::move(job));
    }
    void shutdown() override {}
    std::size_t slots() const override { return slots_; }
    const WorkerEnvironment& environment() const { return environment_; }

    std::deque<std::unique_ptr<SearchJob>> jobs;
    std::uint64_t jobBytes = 0;
    double encodeSeconds = 0.0;  // encoding the jobs: the MPI launcher's thread does that

  private:
    std::size_t slots_;
    std::uint64_t nextId_ = 0;
    WorkerEnvironment environment_;
};

// Makes the result's structures new ones (one edge replaced by one numbered after the
// result), as the climbs of a long run mostly end in structures not seen before. Keeps the
// sorted list by moving the one edge, so that the simulation costs rank 0 no sort of its own.
void makeStructuresNew(SearchJob& job, std::uint64_t number) {
    for (StoredNetwork& network : job.stored) {
        std::vector<StoredNetwork::Edge> edges = network.edges();
        if (edges.empty()) {
            continue;
        }
        const auto from = static_cast<ElementId>(1 + number % kGenes);
        const auto to = static_cast<ElementId>(1 + (number / kGenes + 1 + number % kGenes) % kGenes);
        StoredNetwork::Edge& replaced = edges[number % edges.size()];
        std::vector<StoredNetwork::Edge> sorted = network.sortedEdges();
        sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), replaced));
        replaced = {from, to};
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), replaced), replaced);
        network = StoredNetwork::fromSortedEdges(std::move(edges), std::move(sorted),
                                                 network.scores(), network.prior());
    }
}

// Args: slots, and 0 for results of a run that has just begun, 1 for a run under way. Each
// iteration hands the controller one result.
void BM_ResultsHandledByRankZero(benchmark::State& state) {
    const RealJobs& real = realJobs();
    const std::vector<std::vector<std::uint8_t>>& results =
        state.range(1) == 0 ? real.freshResults : real.underWayResults;
    if (results.empty()) {
        state.SkipWithError("no real job finished");
        return;
    }
    const auto slots = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("quillmap-bench-controller-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    testing::SilentPrompter prompter(Answer::Yes);
    SimulatedSlots launcher(slots);
    LearningSettings settings;
    settings.greedyJobLimit = 2000;  // Phase II after the first 4 000 results
    settings.seed = 1;
    LearningRun run(*real.net, RunMode::GreedyLearning, prompter, launcher, settings);
    if (run.start({"10", false, std::nullopt, out}) != StartOutcome::Started) {
        state.SkipWithError("the run did not start");
        return;
    }
    std::uint64_t handled = 0;
    std::uint64_t resultBytes = 0;
    double controllerSeconds = 0.0;  // the merge and the next job's choice, on the run's thread
    double receiveSeconds = 0.0;     // decoding and appending the lines, on the launcher's
    const std::set<PriorSetting> priors{0, 5};
    for (auto _ : state) {
        std::unique_ptr<SearchJob> job = std::move(launcher.jobs.front());
        launcher.jobs.pop_front();
        const std::vector<std::uint8_t>& bytes = results[handled % results.size()];
        resultBytes += bytes.size();
        auto receiveBegin = Clock::now();
        wire::ResultMessage message = wire::decodeResult(bytes);
        receiveSeconds += std::chrono::duration<double>(Clock::now() - receiveBegin).count();
        // The simulation's own work is not rank 0's.
        state.PauseTiming();
        makeStructuresNew(*message.job, handled);
        state.ResumeTiming();
        receiveBegin = Clock::now();
        for (wire::ProgressLine& line : message.lines) {
            line.prior = job->prior;
        }
        wire::appendProgressLines(launcher.environment().outputFolder, priors, message.lines);
        wire::takeOutputs(*job, *message.job);
        receiveSeconds += std::chrono::duration<double>(Clock::now() - receiveBegin).count();
        WorkerResult result;
        result.kind = job->worker;
        result.status = message.status;
        result.job = std::move(job);
        const double encodedBefore = launcher.encodeSeconds;
        const auto mergeBegin = Clock::now();
        run.onResult(std::move(result));
        controllerSeconds += std::chrono::duration<double>(Clock::now() - mergeBegin).count() -
                             (launcher.encodeSeconds - encodedBefore);
        ++handled;
        if (launcher.jobs.empty()) {
            state.SkipWithError("the run left no job under way");
            break;
        }
    }
    const double slotRate = static_cast<double>(slots) / real.secondsPerJob;
    state.SetItemsProcessed(static_cast<std::int64_t>(handled));
    state.counters["results_per_s"] =
        benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["slots_finish_per_s"] = slotRate;
    // Under MPI the launcher's thread decodes, appends the lines and encodes the next job while
    // the run's thread merges, so rank 0 turns results around at the pace of the slower of the
    // two: the controller's share is what the run's thread spends, the rest the launcher's.
    const double launcherSeconds = receiveSeconds + launcher.encodeSeconds;
    state.counters["controller_us"] = 1e6 * controllerSeconds / static_cast<double>(handled);
    state.counters["launcher_us"] = 1e6 * launcherSeconds / static_cast<double>(handled);
    state.counters["pipelined_results_per_s"] =
        static_cast<double>(handled) / std::max(controllerSeconds, launcherSeconds);
    state.counters["real_job_s"] = real.secondsPerJob;
    state.counters["job_bytes"] = static_cast<double>(real.jobBytes);
    state.counters["result_bytes"] = static_cast<double>(resultBytes) / static_cast<double>(handled);
    state.counters["jobs_under_way"] = static_cast<double>(run.jobsRunning());
    state.counters["phase_two"] = run.phaseTwo() ? 1.0 : 0.0;
    // Structures the run holds at the end: what rank 0's memory grows with.
    std::size_t listed = 0;
    for (PriorSetting prior : run.priors()) {
        const PriorRecord& record = run.record(prior);
        listed += record.candidates.size() + record.changed.size() + record.tested.size();
    }
    state.counters["listed_structures"] = static_cast<double>(listed);
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_ResultsHandledByRankZero)
    ->ArgsProduct({{16, 256, 1024}, {0, 1}})
    ->ArgNames({"slots", "under_way"})
    ->Iterations(20000);

}  // namespace
}  // namespace quillmap
