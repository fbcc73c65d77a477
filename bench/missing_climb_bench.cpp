// A greedy climb from the empty structure on data sampled from a planted 200-gene network,
// with 5 % of the values missing and on the same data complete: the cost of missing values
// in the search.
#include <benchmark/benchmark.h>

#include "inference/em.h"
#include "learning/structure_search.h"
#include "learning/workers.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

// The planted network's genes without edges, bound to its sampled cases with the given
// percentage of the values hidden.
std::unique_ptr<BayesNet> emptyNetworkWithData(int genes, std::size_t cases, int missingPercent) {
    const auto truth = testing::PlantedNetwork::draw(static_cast<std::size_t>(genes), 31);
    auto empty = truth.emptyNetwork(truth.sample(cases, 32, missingPercent / 100.0));
    empty->setPrior(0);
    return empty;
}

// Args: genes, cases, percentage of missing values, re-estimation policy (0 each move, 1
// converged: structural EM).
void BM_GreedyClimbWithMissingValues(benchmark::State& state) {
    const auto net =
        emptyNetworkWithData(static_cast<int>(state.range(0)),
                             static_cast<std::size_t>(state.range(1)), static_cast<int>(state.range(2)));
    std::uint64_t moves = 0;
    std::uint64_t families = 0;
    double score = 0.0;
    for (auto _ : state) {
        auto job = std::make_unique<SearchJob>();
        job->baseNet = net.get();
        job->prior = 0;
        job->seed = 1;
        job->reestimation =
            state.range(3) == 0 ? ReestimationPolicy::EachMove : ReestimationPolicy::Converged;
        ResultChannel results;
        greedyWorker(std::move(job), WorkerEnvironment{}, results);
        const auto result = results.waitUntil(std::chrono::steady_clock::now());
        if (!result || !result->job || !result->job->failure.empty()) {
            state.SkipWithError("the climb failed");
            return;
        }
        moves = result->job->movesApplied;
        score = result->job->finalStructure->scoreFor(0);
        families = result->job->familyScoresComputed;
    }
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["family_scores"] = static_cast<double>(families);
    state.counters["score"] = score;
}
BENCHMARK(BM_GreedyClimbWithMissingValues)
    ->Args({200, 128, 0, 1})
    ->Args({200, 128, 5, 1})
    ->Args({200, 128, 5, 0})
    ->Args({1000, 200, 0, 1})
    ->Args({1000, 200, 5, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One full evaluation (every candidate family of every child scored into the heap) on the
// planted structure with its parameters estimated: what a climb pays after each
// re-estimation. A fresh statsNet each time, so nothing is cached from the last pass.
// Args: genes, cases, percentage of missing values.
void BM_FullEvaluation(benchmark::State& state) {
    const auto truth = testing::PlantedNetwork::draw(static_cast<std::size_t>(state.range(0)), 31);
    const auto net = truth.plantedStructure(truth.sample(static_cast<std::size_t>(state.range(1)),
                                                         32, static_cast<double>(state.range(2)) / 100.0));
    net->setPrior(0);
    reestimate(*net);
    std::uint64_t families = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BayesNet statsNet;
        statsNet.workingCopy(*net);
        state.ResumeTiming();
        StructureSearch search(*net);
        search.setImprovingMovesOnly(true);
        search.useStatsNet(statsNet);
        search.evaluateAll(neverCancelled());
        families = search.familyScoresComputed();
    }
    state.counters["family_scores"] = static_cast<double>(families);
}
BENCHMARK(BM_FullEvaluation)
    ->Args({200, 128, 0})
    ->Args({200, 128, 5})
    ->Args({1000, 200, 0})
    ->Args({1000, 200, 5})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap
