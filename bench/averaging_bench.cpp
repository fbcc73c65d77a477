// Importing a learning run's folder of 2 000 network files of 100 nodes into an averaged
// document, the bounded store, and structure comparison against the edge count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "averaging/averaged_document.h"
#include "averaging/learned_networks.h"  // tests/averaging
#include "averaging/network_store.h"
#include "support/silent_prompter.h"

namespace quillmap {
namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kNodes = 100;

// About 150 edges from lower to higher ids (so acyclic), at most three parents a node.
testing::EdgeList randomStructure(std::mt19937& rng) {
    testing::EdgeList edges;
    std::vector<int> parents(kNodes + 1, 0);
    std::uniform_int_distribution<ElementId> node(1, kNodes);
    while (edges.size() < 150) {
        ElementId a = node(rng);
        ElementId b = node(rng);
        if (a == b) {
            continue;
        }
        if (a > b) {
            std::swap(a, b);
        }
        if (parents[b] < 3 &&
            std::find(edges.begin(), edges.end(), std::pair(a, b)) == edges.end()) {
            edges.emplace_back(a, b);
            ++parents[b];
        }
    }
    return edges;
}

// The run folder, written once: scores spread over 10 units below the best, so about half of
// the structures fall outside the keep window, and every tenth file repeats an earlier one.
class LearnedFolder {
  public:
    LearnedFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("quillmap-averaging-bench-" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(path_);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> below(0.0, 10.0);
        auto base = testing::geneNetwork(kNodes, {}, 0, {});
        std::vector<testing::EdgeList> structures;
        for (int i = 0; i < kFiles; ++i) {
            const bool repeat = i % 10 == 9;
            structures.push_back(repeat ? structures[static_cast<std::size_t>(i) / 2]
                                        : randomStructure(rng));
            const StoredNetwork entry(structures.back(), {{0, -5000.0 - below(rng)}}, 0);
            applyStoredNetwork(*base, entry);
            testing::writeNetworkFile(path_, "~change0_" + std::to_string(i), *base);
        }
    }
    ~LearnedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

const LearnedFolder& learnedFolder() {
    static const LearnedFolder folder;
    return folder;
}

void BM_ImportFolderOf2000Networks(benchmark::State& state) {
    const std::filesystem::path& folder = learnedFolder().path();
    std::size_t stored = 0;
    for (auto _ : state) {
        testing::SilentPrompter prompter(Answer::Ignore);
        ApplicationState shared;
        AveragedDocument document(prompter, shared);
        document.importNetworksFrom(folder);
        stored = document.store().size();
        benchmark::DoNotOptimize(document.averaged().edges().data());
    }
    state.counters["files"] = kFiles;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportFolderOf2000Networks)->Unit(benchmark::kMillisecond)->Iterations(3);

// Structures scored uniformly over a span below -5000 pass through addToStore. The limit is
// soft: a full store still takes what beats its lowest entry and prunes only outside the keep
// window, so it stays near kStoreLimit while about that many structures fall within 5.0 of the
// best (span 100), and keeps every structure when all of them do (span 5).
void BM_AddToStore(benchmark::State& state) {
    const auto count = static_cast<ElementId>(state.range(0));
    const auto span = static_cast<double>(state.range(1));
    std::mt19937 rng(5);
    std::vector<testing::EdgeList> structures;
    for (int i = 0; i < 200; ++i) {
        structures.push_back(randomStructure(rng));
    }
    std::size_t stored = 0;
    for (auto _ : state) {
        std::uniform_real_distribution<double> score(-5000.0 - span, -5000.0);
        NetworkStore store;
        double best = kUnsetScore;
        for (ElementId i = 0; i < count; ++i) {
            testing::EdgeList edges = structures[i % structures.size()];
            edges.emplace_back(i + 1000, 0);  // distinct structures of equal size
            addToStore(
                store,
                std::make_unique<StoredNetwork>(edges, testing::ScoreList{{0, score(rng)}}, 0),
                best, 0);
        }
        stored = store.size();
    }
    state.counters["stored"] = static_cast<double>(stored);
}
BENCHMARK(BM_AddToStore)
    ->Args({20000, 100})
    ->Args({20000, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Two equal structures listed in different orders: comparison time against the edge count.
void BM_SameEdges(benchmark::State& state) {
    const auto count = static_cast<ElementId>(state.range(0));
    testing::EdgeList edges;
    for (ElementId i = 0; i < count; ++i) {
        edges.emplace_back(i, i + 1);
    }
    testing::EdgeList reversed(edges.rbegin(), edges.rend());
    const StoredNetwork a(edges, {}, 0);
    const StoredNetwork b(reversed, {}, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.sameEdges(b));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SameEdges)->RangeMultiplier(4)->Range(64, 64 << 10)->Complexity();

}  // namespace
}  // namespace quillmap
