// One greedy climb from the empty structure to convergence, on complete data sampled from a
// known network: the single search users compare with other tools.
#include <benchmark/benchmark.h>

#include "learning/workers.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

// A network to search: the nodes of a random known network without its edges, bound to cases
// sampled from the known network.
std::unique_ptr<BayesNet> emptyNetworkWithData(int variables, std::size_t cases) {
    std::mt19937 rng(23);
    auto truth = std::make_unique<BayesNet>();
    std::vector<BnNode*> nodes;
    for (int i = 0; i < variables; ++i) {
        nodes.push_back(testing::addStateNode(*truth, "G" + std::to_string(i), 3));
    }
    for (int i = 1; i < variables; ++i) {
        const int parents = std::uniform_int_distribution<int>(0, 2)(rng);
        for (int p = 0; p < parents; ++p) {
            const int from = std::uniform_int_distribution<int>(std::max(0, i - 8), i - 1)(rng);
            testing::addParent(*truth, nodes[static_cast<std::size_t>(from)],
                               nodes[static_cast<std::size_t>(i)]);
        }
    }
    // Skewed CPDs, so that the data carry the structure.
    std::gamma_distribution<double> gamma(0.4, 1.0);
    for (BnNode* node : nodes) {
        for (double& v : node->tables.workingCpd->values()) {
            v = gamma(rng) + 1e-3;
        }
        node->tables.workingCpd->normalise();
    }
    testing::bindSampledCases(rng, *truth, cases);
    auto empty = std::make_unique<BayesNet>();
    empty->workingCopy(*truth);
    empty->deleteAllEdges();
    for (BnNode* node : empty->bnNodes()) {
        node->rebuildTables();
    }
    empty->caseTable = truth->caseTable;
    empty->dataState = DataState::Loaded;
    empty->setPrior(0);
    return empty;
}

// Args: variables, cases.
void BM_GreedyClimbFromEmpty(benchmark::State& state) {
    const auto net = emptyNetworkWithData(static_cast<int>(state.range(0)),
                                          static_cast<std::size_t>(state.range(1)));
    std::uint64_t moves = 0;
    std::uint64_t families = 0;
    for (auto _ : state) {
        auto job = std::make_unique<SearchJob>();
        job->baseNet = net.get();
        job->prior = 0;
        job->seed = 1;
        ResultChannel results;
        greedyWorker(std::move(job), WorkerEnvironment{}, results);
        const auto result = results.waitUntil(std::chrono::steady_clock::now());
        moves = result->job->movesApplied;
        families = result->job->familyScoresComputed;
    }
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["family_scores"] = static_cast<double>(families);
    state.counters["family_scores_per_second"] = benchmark::Counter(
        static_cast<double>(families), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GreedyClimbFromEmpty)
    ->Args({100, 5000})
    ->Args({300, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace quillmap
