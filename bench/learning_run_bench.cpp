// Greedy jobs per minute of a learning run in Phase I, with one and with two worker threads: on
// the expression example (30 genes, 26 experiments, some values missing) and on complete data
// sampled from a known 30-node network and from a planted 200-gene one. Includes the
// controller's merges, the thread launcher and the workers' progress lines.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <atomic>
#include <cmath>

#include "inference/em.h"
#include "learning/learning_run.h"
#include "learning/run_driver.h"
#include "learning/worker_threads.h"
#include "model/canvas_node.h"
#include "model/data_binding.h"
#include "model/data_type.h"
#include "model/network_edits.h"
#include "model/node_states.h"
#include "planted_canvas.h"
#include "support/random_network.h"
#include "support/silent_prompter.h"

namespace quillmap {
namespace {

// One three-state node per data row, no edges, the data bound and estimated.
std::unique_ptr<CanvasNet> exampleNetwork(testing::SilentPrompter& prompter) {
    const std::filesystem::path data =
        std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "expression_sample.txt";
    DataSet rows;
    if (!rows.loadFile(data, "txt", prompter)) {
        return nullptr;
    }
    auto net = std::make_unique<CanvasNet>();
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        auto node = std::make_unique<CanvasNode>(0, 0);
        node->name = rows.rowLabel(row);
        setDataType(*node, DataType::kLog2Expression);
        setStatesText(*node, "down,constant,up");
        setLimitsText(*node, "-1,1");
        createDiscretizer(*node);
        addNetworkNode(*net, std::move(node));
    }
    net->setPrior(0);
    if (!loadData(*net, data, "txt", prompter) || !runEm(*net)) {
        return nullptr;
    }
    return net;
}

// The nodes of a random known network of 30 three-state nodes, without its edges, bound to
// 500 complete cases sampled from it.
std::unique_ptr<CanvasNet> sampledNetwork() {
    std::mt19937 rng(29);
    CanvasNet truth;
    std::vector<BnNode*> nodes;
    for (int i = 0; i < 30; ++i) {
        nodes.push_back(testing::addStateNode(truth, "G" + std::to_string(i), 3));
    }
    for (int i = 1; i < 30; ++i) {
        const int parents = std::uniform_int_distribution<int>(0, 2)(rng);
        for (int p = 0; p < parents; ++p) {
            const int from = std::uniform_int_distribution<int>(std::max(0, i - 8), i - 1)(rng);
            testing::addParent(truth, nodes[static_cast<std::size_t>(from)],
                               nodes[static_cast<std::size_t>(i)]);
        }
    }
    std::gamma_distribution<double> gamma(0.4, 1.0);
    for (BnNode* node : nodes) {
        for (double& v : node->tables.workingCpd->values()) {
            v = gamma(rng) + 1e-3;
        }
        node->tables.workingCpd->normalise();
    }
    testing::bindSampledCases(rng, truth, 500);
    auto empty = std::make_unique<CanvasNet>();
    empty->canvasCopy(truth);
    empty->deleteAllEdges();
    for (BnNode* node : empty->bnNodes()) {
        node->rebuildTables();
    }
    empty->caseTable = truth.caseTable;
    empty->dataState = DataState::Loaded;
    empty->setPrior(0);
    runEm(*empty);
    return empty;
}

// Args: worker threads, data (0 the expression example, 1 sampled complete data, 2 complete data
// of a planted 200-gene network, 200 cases). One learning run of a fixed length per iteration.
void BM_GreedyJobsPerMinute(benchmark::State& state) {
    testing::SilentPrompter prompter(Answer::Yes);
    const std::unique_ptr<CanvasNet> net = state.range(1) == 0   ? exampleNetwork(prompter)
                                           : state.range(1) == 1 ? sampledNetwork()
                                                                 : bench::plantedCanvas(200, 200, 23);
    if (!net) {
        state.SkipWithError("the example data could not be loaded");
        return;
    }
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("quillmap-bench-learning-" + std::to_string(::getpid()));
    constexpr auto kRunLength = std::chrono::seconds(30);
    double jobs = 0.0;
    double seconds = 0.0;
    for (auto _ : state) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        LearningSettings settings;
        settings.greedyJobLimit = 1'000'000;  // Phase I throughout
        settings.seed = 1;
        ResultChannel results;
        WorkerThreads threads(results, static_cast<std::size_t>(state.range(0)));
        LearningRun run(*net, RunMode::GreedyLearning, prompter, threads, settings);
        if (run.start({"10", false, std::nullopt, out}) != StartOutcome::Started) {
            state.SkipWithError("the run did not start");
            break;
        }
        DriveOptions options;
        options.timeLimit = kRunLength;
        const auto begin = std::chrono::steady_clock::now();
        driveRun(run, results, options);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(elapsed);
        if (run.failedJobs() != 0) {
            state.SkipWithError(("a job failed: " + run.jobFailure()).c_str());
            break;
        }
        // The last job of each prior was stopped part way.
        for (PriorSetting prior : run.priors()) {
            jobs += run.record(prior).searchCount - 1.0;
        }
        seconds += elapsed;
    }
    std::filesystem::remove_all(out);
    state.counters["greedy_jobs"] = jobs;
    state.counters["greedy_jobs_per_minute"] = jobs / seconds * 60.0;
}
BENCHMARK(BM_GreedyJobsPerMinute)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 2})
    ->Args({2, 2})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace quillmap
