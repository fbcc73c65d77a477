// Table algebra on large tables: cells per second for multiply, marginalise and restrict.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tables/potential.h"

namespace quillmap {
namespace {

// Variables 1..count with the given number of states each.
std::vector<Variable> variables(std::uint32_t count, std::uint32_t states) {
    std::vector<Variable> vars;
    // Ids start at 1, so `BM_Restrict` can name variable 2 directly and reach the last but one as
    // size - 1.
    for (VariableId id = 1; id <= count; ++id) {
        vars.push_back({id, states});
    }
    return vars;
}

void fillRandom(Potential& table) {
    // The fixed seed fills a table of a given size with the same values on each call, and the
    // range from 0.5 to 1.5 leaves no zero cell.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(0.5, 1.5);
    for (double& v : table.values()) {
        v = value(rng);
    }
}

// Every third variable of the target, so the factor's variables are scattered over positions.
std::vector<Variable> scattered(const std::vector<Variable>& all) {
    std::vector<Variable> some;
    // Six variables give ids 1 and 4, ten give 1, 4, 7 and 10, so the smaller scope is a subset of
    // the full one.
    for (std::size_t i = 0; i < all.size(); i += 3) {
        some.push_back(all[i]);
    }
    return some;
}

// Args: variable count, states per variable.
void BM_MultiplyInto(benchmark::State& state) {
    const auto all = variables(static_cast<std::uint32_t>(state.range(0)),
                               static_cast<std::uint32_t>(state.range(1)));
    Potential target;
    Potential factor;
    target.build(all);
    factor.build(scattered(all));
    fillRandom(factor);
    for (auto _ : state) {
        factor.multiplyInto(target);
        // Makes the result count as used, so that the compiler cannot drop the multiplication.
        benchmark::DoNotOptimize(target.values().data());
    }
    // Items are target cells here, which turns the reported items per second into cells per
    // second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(target.cellCount()));
    state.counters["cells"] = static_cast<double>(target.cellCount());
}

void BM_MarginaliseInto(benchmark::State& state) {
    const auto all = variables(static_cast<std::uint32_t>(state.range(0)),
                               static_cast<std::uint32_t>(state.range(1)));
    Potential source;
    Potential target;
    source.build(all);
    target.build(scattered(all));
    fillRandom(source);
    for (auto _ : state) {
        source.marginaliseInto(target);
        benchmark::DoNotOptimize(target.values().data());
    }
    // The work is counted in source cells, since the target holds only the scattered variables.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.cellCount()));
    state.counters["cells"] = static_cast<double>(source.cellCount());
}

void BM_Restrict(benchmark::State& state) {
    const auto all = variables(static_cast<std::uint32_t>(state.range(0)),
                               static_cast<std::uint32_t>(state.range(1)));
    Potential source;
    Potential target;
    source.build(all);
    fillRandom(source);
    Assignment evidence;
    evidence.set(2, 1);  // one fast and one slow variable observed
    // With six variables this observes variable 5 in state 0, next to variable 2 in state 1.
    evidence.set(static_cast<VariableId>(all.size()) - 1, 0);
    target.build(all);
    std::uint64_t cells = 0;
    for (auto _ : state) {
        // The clock stops here so that rebuilding the target is not measured as part of restrict.
        state.PauseTiming();
        target.build(all);  // restrict needs a target over the whole scope
        state.ResumeTiming();
        restrict(source, evidence, target);
        // Read after the call, so the rate counts the cells of the target as restrict leaves it,
        // not those of the source.
        cells = target.cellCount();
        benchmark::DoNotOptimize(target.values().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells));
    state.counters["cells"] = static_cast<double>(cells);
}

void tableSizes(benchmark::internal::Benchmark* b) {
    // Each pair is variables, then states: 7^6 = 117649, 5^8 = 390625 and 4^10 = 1048576 cells for
    // the full scope.
    b->Args({6, 7})->Args({8, 5})->Args({10, 4})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_MultiplyInto)->Apply(tableSizes);
BENCHMARK(BM_MarginaliseInto)->Apply(tableSizes);
BENCHMARK(BM_Restrict)->Apply(tableSizes);

}  // namespace
}  // namespace quillmap
