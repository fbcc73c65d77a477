// EM on a network of 100 three-state nodes with at most two parents over 5 000 cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "inference/e_step.h"
#include "inference/em.h"
#include "inference/junction_tree.h"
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

// EM of a planted network (its own structure, as a learned network would be) over cases
// sampled from it with a percentage of the values missing, from uniform tables to convergence.
// At 15 % and more, many missing genes have only missing children (barren).
// Args: genes, cases, percentage of missing values.
void BM_EmOfAPlantedNetworkWithMissingValues(benchmark::State& state) {
    const auto truth = testing::PlantedNetwork::draw(static_cast<std::size_t>(state.range(0)), 41);
    const auto net = truth.plantedStructure(truth.sample(static_cast<std::size_t>(state.range(1)), 42,
                                                         static_cast<double>(state.range(2)) / 100.0));
    net->setPrior(0);
    int iterations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (BnNode* node : net->bnNodes()) {
            node->rebuildTables();
        }
        net->invalidateScore();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        EmReport report;
        if (!runEm(*net, &report)) {
            state.SkipWithError(report.failure.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        iterations = report.iterations;
    }
    state.counters["iterations"] = iterations;
    state.counters["ms_per_iteration"] = 1000.0 * seconds / std::max(iterations, 1);
}
BENCHMARK(BM_EmOfAPlantedNetworkWithMissingValues)
    ->Args({1000, 500, 5})
    ->Args({1000, 500, 15})
    ->Args({1000, 500, 20})
    ->Args({2000, 128, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Entering cases into the junction tree alone: every case of the hundred-node network with 10 %
// missing values (the first thousand cases), every connected part evaluated.
void BM_EnterCasesIntoTree(benchmark::State& state) {
    const auto net = hundredNodeNetwork(0.10);
    JunctionTree::build(*net);
    JunctionTree& tree = *JunctionTree::of(*net);
    tree.loadParameters();
    const CaseTable& cases = *net->caseTable;
    const std::size_t caseCount = 1000;
    for (auto _ : state) {
        for (std::size_t c = 0; c < caseCount; ++c) {
            tree.enterCase(cases, c);
        }
    }
    const double cells = static_cast<double>(tree.totalCliqueCells());
    state.counters["clique_cells"] = cells;
    state.counters["clique_cells_per_second"] = benchmark::Counter(
        static_cast<double>(caseCount) * cells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EnterCasesIntoTree)->Unit(benchmark::kMillisecond);

// Compiling the junction tree of a planted network of N three-state genes: 1.7 parents per
// gene on average (at most 3), drawn among the W genes before it. A wide window makes cliques
// over the cell cap, and the build is refused (built = 0).
void BM_BuildTree(benchmark::State& state) {
    std::mt19937 rng(23);
    BayesNet net;
    std::vector<BnNode*> nodes;
    std::discrete_distribution<int> parentCount({0.1, 0.3, 0.4, 0.2});
    for (int i = 0; i < state.range(0); ++i) {
        nodes.push_back(testing::addStateNode(net, "G" + std::to_string(i), 3));
        const int parents = i == 0 ? 0 : parentCount(rng);
        for (int p = 0; p < parents; ++p) {
            BnNode* from = nodes[static_cast<std::size_t>(
                std::uniform_int_distribution<int>(
                std::max(0, i - static_cast<int>(state.range(1))), i - 1)(rng))];
            const std::vector<GraphEdge*>& in = nodes.back()->inList();
            if (std::none_of(in.begin(), in.end(),
                             [&](const GraphEdge* e) { return e->from() == from; })) {
                testing::addParent(net, from, nodes.back());
            }
        }
    }
    bool built = false;
    for (auto _ : state) {
        built = JunctionTree::build(net);
    }
    const JunctionTree* tree = JunctionTree::of(net);
    state.counters["built"] = built ? 1 : 0;
    state.counters["cliques"] = tree ? static_cast<double>(tree->cliques().size()) : 0.0;
    state.counters["largest_clique_cells"] =
        tree ? static_cast<double>(tree->largestCliqueCells()) : 0.0;
    state.counters["clique_cells"] = tree ? static_cast<double>(tree->totalCliqueCells()) : 0.0;
}
BENCHMARK(BM_BuildTree)
    ->Args({2000, 6})
    ->Args({10000, 6})
    ->Args({2000, 20})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap
