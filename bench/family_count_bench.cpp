// Counting a family over all data cases and scoring it: the innermost step of structure search.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "inference/family_counter.h"
#include "inference/family_score.h"
#include "support/random_network.h"

// Counts heap allocations, to show that counting allocates nothing per case.
namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

// Replacing the global operators pairs malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quillmap {
namespace {

// A child with three parents, three states each, over complete cases.
void BM_CountAndScoreComplete(benchmark::State& state) {
    std::mt19937 rng(1);
    BayesNet net;
    std::vector<BnNode*> parents;
    for (int i = 0; i < 3; ++i) {
        parents.push_back(testing::addStateNode(net, "P" + std::to_string(i), 3));
    }
    BnNode* child = testing::addStateNode(net, "C", 3);
    for (BnNode* parent : parents) {
        testing::addParent(net, parent, child);
    }
    const auto cases = static_cast<std::size_t>(state.range(0));
    testing::bindRandomCases(rng, net, cases, 0.0, 0.0);
    FamilyCounter counter(net);
    FamilyTable table;
    table.buildFamily(child->familyList(), child->variable());
    double score = 0;
    for (auto _ : state) {
        counter.count(child->id(), table);
        score += familyScore(table, 0);
    }
    benchmark::DoNotOptimize(score);
    // One case-visit is one case counted for one family.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases));
}
BENCHMARK(BM_CountAndScoreComplete)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every family of a 30-node network with 10% of the values missing, 5 000 cases.
void BM_CountWithMissingValues(benchmark::State& state) {
    std::mt19937 rng(2);
    auto net = testing::randomNetwork(rng, 30, 0.15, 2);
    testing::bindRandomCases(rng, *net, 5000, 0.10, 0.0);
    FamilyCounter counter(*net);
    std::vector<std::pair<ElementId, FamilyTable>> tables;
    for (const BnNode* node : net->bnNodes()) {
        FamilyTable table;
        table.buildFamily(node->familyList(), node->variable());
        tables.emplace_back(node->id(), std::move(table));
    }
    for (auto& [id, table] : tables) {
        counter.count(id, table);  // warm the buffers
    }
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        for (auto& [id, table] : tables) {
            counter.count(id, table);
        }
    }
    const double perPass =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["families"] = static_cast<double>(tables.size());
    state.counters["allocations_per_pass"] = perPass;
    state.counters["families_per_second"] = benchmark::Counter(
        static_cast<double>(tables.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tables.size()) * 5000);
}
BENCHMARK(BM_CountWithMissingValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap
