// Compares the two re-estimation policies of the greedy climb on data sampled from planted
// networks of realistic density with 5 % of the values missing: the final exact score (EM on
// the final structure) and the structural Hamming distance to the planted network, per seed
// and as medians. Then, from where structural EM ended, an exact climb (each-move): the moves it
// still finds and what they add tell a climb that stopped early from one that settled in another
// local optimum. Not a timing benchmark: it prints a table for the README.
//   bench_policy_quality [--converged-only] [--seeds FIRST LAST] [GENES CASES]...
//   (default: seeds 1 to 5, sizes 100 5000 and 200 128)
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "learning/workers.h"
#include "model/stored_network.h"
#include "support/planted_network.h"

namespace {

using quillmap::ElementId;
using quillmap::testing::PlantedNetwork;

// Node pairs whose edge differs between the two structures: missing, extra or reversed.
std::size_t hammingDistance(const PlantedNetwork& truth,
                            const std::vector<quillmap::StoredNetwork::Edge>& learned) {
    std::map<std::pair<ElementId, ElementId>, int> pairs;  // (low, high) -> +1 low->high, -1
    const auto key = [](ElementId from, ElementId to) {
        return std::make_pair(std::min(from, to), std::max(from, to));
    };
    std::map<std::pair<ElementId, ElementId>, int> planted;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        for (std::uint32_t p : truth.parents[i]) {
            const auto from = static_cast<ElementId>(p + 1);
            const auto to = static_cast<ElementId>(i + 1);
            planted[key(from, to)] = from < to ? 1 : -1;
        }
    }
    for (const auto& [from, to] : learned) {
        pairs[key(from, to)] = from < to ? 1 : -1;
    }
    std::size_t distance = 0;
    for (const auto& [pair, direction] : planted) {
        const auto it = pairs.find(pair);
        distance += it == pairs.end() || it->second != direction ? 1 : 0;
    }
    for (const auto& [pair, direction] : pairs) {
        distance += planted.count(pair) == 0 ? 1 : 0;
    }
    return distance;
}

struct Outcome {
    double score = 0.0;
    std::size_t distance = 0;
    double seconds = 0.0;
    std::uint64_t moves = 0;
    std::optional<quillmap::StoredNetwork> structure;
};

Outcome climb(const quillmap::BayesNet& net, const PlantedNetwork& truth,
              quillmap::ReestimationPolicy policy, quillmap::PriorSetting prior) {
    auto job = std::make_unique<quillmap::SearchJob>();
    job->baseNet = &net;
    job->prior = prior;
    job->seed = 1;
    job->reestimation = policy;
    quillmap::ResultChannel results;
    const auto started = std::chrono::steady_clock::now();
    quillmap::greedyWorker(std::move(job), quillmap::WorkerEnvironment{}, results);
    Outcome outcome;
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto result = results.waitUntil(std::chrono::steady_clock::now());
    if (!result || !result->job || !result->job->finalStructure) {
        std::fprintf(stderr, "the climb failed%s%s\n", result && result->job ? ": " : "",
                     result && result->job ? result->job->failure.c_str() : "");
        std::exit(1);
    }
    outcome.score = result->job->finalStructure->scoreFor(prior);
    outcome.distance = hammingDistance(truth, result->job->finalStructure->edges());
    outcome.moves = result->job->movesApplied;
    outcome.structure = std::move(result->job->finalStructure);
    return outcome;
}

// An each-move climb from the structure where another climb ended.
Outcome exactClimbFrom(const quillmap::BayesNet& net, const quillmap::StoredNetwork& end,
                       const PlantedNetwork& truth, quillmap::PriorSetting prior) {
    quillmap::BayesNet start;
    if (!start.workingCopy(net)) {
        std::fprintf(stderr, "no copy of the network\n");
        std::exit(1);
    }
    quillmap::applyStoredNetwork(start, end);
    start.scoreCache.clear();
    start.invalidateScore();
    return climb(start, truth, quillmap::ReestimationPolicy::EachMove, prior);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
    int first = 1;
    bool convergedOnly = false;
    std::uint64_t firstSeed = 1;
    std::uint64_t lastSeed = 5;
    for (;;) {
        if (first < argc && std::string(argv[first]) == "--converged-only") {
            convergedOnly = true;
            first += 1;
        } else if (first + 2 < argc && std::string(argv[first]) == "--seeds") {
            // The seeds apart, so that each can run on a core of its own.
            firstSeed = std::stoull(argv[first + 1]);
            lastSeed = std::stoull(argv[first + 2]);
            first += 3;
        } else {
            break;
        }
    }
    for (int i = first; i + 1 < argc; i += 2) {
        sizes.emplace_back(std::stoul(argv[i]), std::stoul(argv[i + 1]));
    }
    if (sizes.empty()) {
        sizes = {{100, 5000}, {200, 128}};
    }
    constexpr quillmap::PriorSetting kPrior = 5;
    std::printf("| genes x cases | seed | each-move score | SHD | s | converged score | SHD | s | "
                "exact moves after it | their gain |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [genes, cases] : sizes) {
        std::vector<double> shortfall;
        std::vector<double> eachDistance;
        std::vector<double> convergedDistance;
        for (std::uint64_t seed = firstSeed; seed <= lastSeed; ++seed) {
            const PlantedNetwork truth = PlantedNetwork::draw(genes, 100 + seed);
            const auto net = truth.emptyNetwork(truth.sample(cases, 200 + seed, 0.05));
            net->setPrior(kPrior);
            const Outcome each =
                convergedOnly ? Outcome{}
                              : climb(*net, truth, quillmap::ReestimationPolicy::EachMove, kPrior);
            const Outcome converged =
                climb(*net, truth, quillmap::ReestimationPolicy::Converged, kPrior);
            const Outcome after = exactClimbFrom(*net, *converged.structure, truth, kPrior);
            std::printf("| %zu x %zu | %llu | %.1f | %zu | %.1f | %.1f | %zu | %.1f | %llu | %.1f |\n",
                        genes, cases, static_cast<unsigned long long>(seed), each.score,
                        each.distance, each.seconds, converged.score, converged.distance,
                        converged.seconds, static_cast<unsigned long long>(after.moves),
                        after.score - converged.score);
            std::fflush(stdout);
            shortfall.push_back((each.score - converged.score) / std::fabs(each.score));
            eachDistance.push_back(static_cast<double>(each.distance));
            convergedDistance.push_back(static_cast<double>(converged.distance));
        }
        std::printf("| %zu x %zu | median | | %.0f | | shortfall %.4f %% | %.0f | | | |\n", genes, cases,
                    median(eachDistance), 100.0 * median(shortfall), median(convergedDistance));
    }
    return 0;
}
