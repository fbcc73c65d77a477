// Hierarchical clustering of expression rows: 5 000 genes by 100 arrays, average linkage and
// centred Pearson distance, as "quillmap cluster-genes" runs it. Genes come in co-expressed
// groups (a shared profile plus noise) with a few missing values, as real data do.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>

#include "clusters/hierarchical_clustering.h"

namespace quillmap {
namespace {

// Row g follows the profile of group g % 60, so members of a group lie 60 rows apart and 5000
// genes give 83 or 84 rows a group.
ExpressionMatrix groupedExpression(std::size_t genes, std::size_t arrays, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    constexpr std::size_t kGroups = 60;
    std::vector<double> shared(kGroups * arrays);
    for (double& value : shared) {
        value = normal(random);
    }
    ExpressionMatrix matrix;
    matrix.rows = genes;
    matrix.columns = arrays;
    matrix.values.resize(genes * arrays);
    matrix.present.assign(genes * arrays, 1);
    for (std::size_t g = 0; g < genes; ++g) {
        const std::size_t group = g % kGroups;
        // Drawn once per gene, from 0.3 up to 1.3, so some genes follow their group's profile
        // closely and others loosely.
        const double noise = 0.3 + uniform(random);
        for (std::size_t a = 0; a < arrays; ++a) {
            // Both tables run row by row: with 100 arrays, gene 61 at array 2 reads shared[102]
            // and fills values[6102].
            matrix.values[g * arrays + a] = shared[group * arrays + a] + noise * normal(random);
            // About one cell in a hundred is marked missing; its number stays in values, and only
            // the flag tells.
            if (uniform(random) < 0.01) {
                matrix.present[g * arrays + a] = 0;
            }
        }
    }
    return matrix;
}

void clusterGenes(benchmark::State& state, Linkage linkage) {
    const auto genes = static_cast<std::size_t>(state.range(0));
    const ExpressionMatrix matrix = groupedExpression(genes, 100, 7);
    for (auto _ : state) {
        std::vector<ClusterJoin> joins = clusterRows(matrix, Distance::Pearson, linkage);
        benchmark::DoNotOptimize(joins.data());
    }
    // The peak belongs to the whole process and never falls, so a centroid run that follows the
    // 5000-gene average run reports at least that run's peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void averageLinkage(benchmark::State& state) {
    clusterGenes(state, Linkage::Average);
}

void centroidLinkage(benchmark::State& state) {
    clusterGenes(state, Linkage::Centroid);
}

BENCHMARK(averageLinkage)->Arg(1000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(centroidLinkage)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace quillmap
