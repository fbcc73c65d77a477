// One greedy climb from the empty structure to convergence, on complete data sampled from a
// planted network of realistic density: the single search users compare with other tools.
#include <benchmark/benchmark.h>

#include "learning/workers.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

// Args: genes, cases.
void BM_GreedyClimbFromEmpty(benchmark::State& state) {
    const auto genes = static_cast<std::size_t>(state.range(0));
    const auto truth = testing::PlantedNetwork::draw(genes, 23);
    const auto net = truth.emptyNetwork(truth.sample(static_cast<std::size_t>(state.range(1)), 29));
    net->setPrior(0);
    std::uint64_t moves = 0;
    std::uint64_t families = 0;
    std::size_t edges = 0;
    for (auto _ : state) {
        auto job = std::make_unique<SearchJob>();
        job->baseNet = net.get();
        job->prior = 0;
        job->seed = 1;
        ResultChannel results;
        greedyWorker(std::move(job), WorkerEnvironment{}, results);
        const auto result = results.waitUntil(std::chrono::steady_clock::now());
        if (!result || !result->job) {
            state.SkipWithError("the climb failed");
            break;
        }
        moves = result->job->movesApplied;
        families = result->job->familyScoresComputed;
        edges = result->job->finalStructure ? result->job->finalStructure->edgeCount() : 0;
    }
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["planted_edges"] = static_cast<double>(truth.edgeCount());
    state.counters["family_scores"] = static_cast<double>(families);
}
BENCHMARK(BM_GreedyClimbFromEmpty)
    ->Args({100, 5000})
    ->Args({300, 200})
    ->Args({1000, 200})
    ->Args({2000, 128})
    ->Args({5000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace quillmap
