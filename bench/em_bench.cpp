// EM on a network of 100 three-state nodes with at most two parents over 5 000 cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "inference/e_step.h"
#include "inference/em.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

std::unique_ptr<BayesNet> hundredNodeNetwork(double missing) {
    std::mt19937 rng(17);
    auto net = std::make_unique<BayesNet>();
    std::vector<BnNode*> nodes;
    for (int i = 0; i < 100; ++i) {
        nodes.push_back(testing::addStateNode(*net, "G" + std::to_string(i), 3));
    }
    for (int i = 1; i < 100; ++i) {
        const int parents = std::uniform_int_distribution<int>(0, 2)(rng);
        for (int p = 0; p < parents; ++p) {
            const int from = std::uniform_int_distribution<int>(std::max(0, i - 10), i - 1)(rng);
            testing::addParent(*net, nodes[static_cast<std::size_t>(from)],
                               nodes[static_cast<std::size_t>(i)]);
        }
    }
    testing::bindRandomCases(rng, *net, 5000, missing, 0.0);
    net->setPrior(0);
    return net;
}

// One EM iteration's E-step (parameters loaded, every case with a missing value evaluated).
void BM_EStepWithMissingValues(benchmark::State& state) {
    const auto net = hundredNodeNetwork(0.10);
    EStep eStep(*net);
    eStep.prepare();
    for (auto _ : state) {
        eStep.run();
    }
    state.counters["cases_per_second"] =
        benchmark::Counter(5000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EStepWithMissingValues)->Unit(benchmark::kMillisecond);

// A whole EM run, from uniform parameters to convergence.
void BM_RunEm(benchmark::State& state) {
    const auto net = hundredNodeNetwork(state.range(0) / 100.0);
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (BnNode* node : net->bnNodes()) {
            node->rebuildTables();
        }
        net->invalidateScore();
        state.ResumeTiming();
        EmReport report;
        runEm(*net, &report);
        iterations = report.iterations;
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(BM_RunEm)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// Times EM from uniform tables to convergence, the tables rebuilt untimed before each run;
// reports the iterations and the time per iteration.
void timeEmFromUniformTables(benchmark::State& state, BayesNet& net) {
    net.setPrior(0);
    int iterations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (BnNode* node : net.bnNodes()) {
            node->rebuildTables();
        }
        net.invalidateScore();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        EmReport report;
        if (!runEm(net, &report)) {
            state.SkipWithError(report.failure.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        iterations = report.iterations;
    }
    state.counters["iterations"] = iterations;
    state.counters["ms_per_iteration"] = 1000.0 * seconds / std::max(iterations, 1);
}

// EM of a planted network (its own structure, as a learned network would be) over cases
// sampled from it with a percentage of the values missing, from uniform tables to convergence.
// At 15 % and more, many missing genes have only missing children (barren).
// Args: genes, cases, percentage of missing values.
void BM_EmOfAPlantedNetworkWithMissingValues(benchmark::State& state) {
    const auto truth = testing::PlantedNetwork::draw(static_cast<std::size_t>(state.range(0)), 41);
    const auto net = truth.plantedStructure(truth.sample(static_cast<std::size_t>(state.range(1)), 42,
                                                         static_cast<double>(state.range(2)) / 100.0));
    timeEmFromUniformTables(state, *net);
}
BENCHMARK(BM_EmOfAPlantedNetworkWithMissingValues)
    ->Args({1000, 500, 5})
    ->Args({1000, 500, 15})
    ->Args({1000, 500, 20})
    ->Args({2000, 128, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// EM as above where some arrays failed: every tenth case misses a larger share of the values
// (each gene with that chance), the others 5 %. The failed arrays form components too large
// for one table.
// Args: genes, cases, percentage missing in a failed array.
void BM_EmWithFailedArrays(benchmark::State& state) {
    const auto genes = static_cast<std::size_t>(state.range(0));
    const auto truth = testing::PlantedNetwork::draw(genes, 41);
    auto cases = truth.sample(static_cast<std::size_t>(state.range(1)), 42, 0.05);
    std::mt19937_64 rng(43);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (std::size_t c = 0; c < cases.caseCount; c += 10) {
        for (std::size_t i = 0; i < genes; ++i) {
            if (uniform(rng) < static_cast<double>(state.range(2)) / 100.0) {
                cases.byNode[i][c] = 0;
            }
        }
    }
    const auto net = truth.plantedStructure(cases);
    timeEmFromUniformTables(state, *net);
}
BENCHMARK(BM_EmWithFailedArrays)
    ->Args({200, 128, 40})
    ->Args({1000, 200, 26})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace quillmap
