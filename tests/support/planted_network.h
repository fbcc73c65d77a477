#pragma once

// Planted gene networks of realistic density, the one sampler of the tests and benchmarks.
//
// PlantedNetwork keeps a planted structure as plain arrays, which samples thousands of genes
// quickly: a random DAG (each node 0 to 3 parents, about 1.7 on average, every node with 3
// states, or 2 to 4 states drawn per node), random CPDs strong enough that the data carry the
// structure, and cases drawn from it by forward sampling. The same draw gives the network in
// every form a test needs.
//
//   PlantedNetwork truth = PlantedNetwork::draw(500, seed);
//   PlantedNetwork mixed = PlantedNetwork::drawMixedStates(724, seed, 2, 4);
//   PlantedCases cases = truth.sample(200, seed, 0.05);   // 5 % of values missing
//   auto net = truth.emptyNetwork(cases);                 // the nodes, no edges, cases bound
//   auto planted = truth.plantedStructure(cases, PlantedCpds::Working);  // the truth itself
//   writeDataFile(truth, cases, path);                    // or the cases as a data file
//   auto document = truth.canvasNetwork();                // as a .bn document, no data
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/bayes_net.h"
#include "model/canvas_edge.h"
#include "model/canvas_node.h"
#include "model/case_table.h"
#include "support/random_network.h"

namespace quillmap::testing {

// Cases by node index (0-based, the planted network's topological order), each a StateCode:
// 0 missing, k + 1 state k.
struct PlantedCases {
    std::size_t caseCount = 0;
    std::vector<std::vector<StateCode>> byNode;
};

// Whether a planted network's working CPDs are fresh (uniform) or the planted ones.
enum class PlantedCpds { Fresh, Working };

struct PlantedNetwork {
    static constexpr std::uint32_t kStates = 3;

    // parents[i]: indices of node i's parents, all smaller than i.
    std::vector<std::vector<std::uint32_t>> parents;
    // states[i]: node i's state count.
    std::vector<std::uint32_t> states;
    // cpds[i]: states[i] probabilities per parent configuration (first parent varies slowest).
    std::vector<std::vector<double>> cpds;

    std::size_t size() const { return parents.size(); }
    std::size_t edgeCount() const {
        std::size_t total = 0;
        for (const auto& p : parents) {
            total += p.size();
        }
        return total;
    }
    static std::string nodeName(std::size_t i) { return "G" + std::to_string(i + 1); }

    // Parent counts 0, 1, 2, 3 with probabilities 0.1, 0.3, 0.4, 0.2 (mean 1.7), parents drawn
    // uniformly among earlier nodes; each CPD row from a Dirichlet with concentration 0.5,
    // which makes most rows clearly skewed. Every node has kStates states.
    static PlantedNetwork draw(std::size_t n, std::uint64_t seed) {
        return drawWithStates(std::vector<std::uint32_t>(n, kStates), seed);
    }

    // The same density, each node's state count drawn uniformly from minStates..maxStates (as
    // in the benchmark networks of the structure-learning literature).
    static PlantedNetwork drawMixedStates(std::size_t n, std::uint64_t seed,
                                          std::uint32_t minStates, std::uint32_t maxStates) {
        std::mt19937_64 rng(seed ^ 0x5eed5a7e5ull);
        std::uniform_int_distribution<std::uint32_t> count(minStates, maxStates);
        std::vector<std::uint32_t> states(n);
        for (std::uint32_t& k : states) {
            k = count(rng);
        }
        return drawWithStates(std::move(states), seed);
    }

    static PlantedNetwork drawWithStates(std::vector<std::uint32_t> stateCounts,
                                         std::uint64_t seed) {
        const std::size_t n = stateCounts.size();
        std::mt19937_64 rng(seed);
        std::discrete_distribution<int> parentCount({0.1, 0.3, 0.4, 0.2});
        std::gamma_distribution<double> gamma(0.5, 1.0);
        PlantedNetwork net;
        net.parents.resize(n);
        net.states = std::move(stateCounts);
        net.cpds.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto wanted =
                std::min<std::size_t>(static_cast<std::size_t>(parentCount(rng)), i);
            auto& chosen = net.parents[i];
            while (chosen.size() < wanted) {
                const auto p = static_cast<std::uint32_t>(
                    std::uniform_int_distribution<std::size_t>(0, i - 1)(rng));
                if (std::find(chosen.begin(), chosen.end(), p) == chosen.end()) {
                    chosen.push_back(p);
                }
            }
            std::size_t rows = 1;
            for (std::uint32_t p : chosen) {
                rows *= net.states[p];
            }
            const std::uint32_t k = net.states[i];
            auto& cpd = net.cpds[i];
            cpd.resize(rows * k);
            for (std::size_t r = 0; r < rows; ++r) {
                double sum = 0.0;
                for (std::uint32_t s = 0; s < k; ++s) {
                    cpd[r * k + s] = gamma(rng) + 1e-3;
                    sum += cpd[r * k + s];
                }
                for (std::uint32_t s = 0; s < k; ++s) {
                    cpd[r * k + s] /= sum;
                }
            }
        }
        return net;
    }

    // The same nodes without edges, each CPD uniform.
    PlantedNetwork withoutEdges() const {
        PlantedNetwork empty;
        empty.parents.resize(size());
        empty.states = states;
        for (std::uint32_t k : states) {
            empty.cpds.emplace_back(k, 1.0 / k);
        }
        return empty;
    }

    // Node i's state names: DOWN, CONSTANT, UP for three states, S1..Sk otherwise.
    std::vector<std::string> stateNames(std::size_t i) const {
        if (states[i] == 3) {
            return {"DOWN", "CONSTANT", "UP"};
        }
        std::vector<std::string> names;
        for (std::uint32_t s = 1; s <= states[i]; ++s) {
            names.push_back("S" + std::to_string(s));
        }
        return names;
    }
    // The data value of state s (0-based) of node i, 2 apart and centred on 0 (-2, 0, 2 for
    // three states), and the discretization limits halfway between them (-1, 1).
    double stateValue(std::size_t i, std::uint32_t s) const {
        return 2.0 * s - (static_cast<double>(states[i]) - 1.0);
    }
    std::vector<double> stateLimits(std::size_t i) const {
        std::vector<double> limits;
        for (std::uint32_t s = 0; s + 1 < states[i]; ++s) {
            limits.push_back(stateValue(i, s) + 1.0);
        }
        return limits;
    }

    // Forward sampling; afterwards each value is hidden with probability missing.
    PlantedCases sample(std::size_t count, std::uint64_t seed, double missing = 0.0) const {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        PlantedCases cases;
        cases.caseCount = count;
        cases.byNode.assign(size(), std::vector<StateCode>(count, 0));
        std::vector<std::uint32_t> drawn(size());
        for (std::size_t c = 0; c < count; ++c) {
            for (std::size_t i = 0; i < size(); ++i) {
                std::size_t row = 0;
                for (std::uint32_t p : parents[i]) {
                    row = row * states[p] + drawn[p];
                }
                const std::uint32_t k = states[i];
                double u = uniform(rng);
                std::uint32_t state = 0;
                while (state + 1 < k && u >= cpds[i][row * k + state]) {
                    u -= cpds[i][row * k + state];
                    ++state;
                }
                drawn[i] = state;
            }
            for (std::size_t i = 0; i < size(); ++i) {
                const bool hidden = missing > 0.0 && uniform(rng) < missing;
                cases.byNode[i][c] = hidden ? 0 : static_cast<StateCode>(drawn[i] + 1);
            }
        }
        return cases;
    }

    // The planted nodes (ids 1..n in index order, names G1..Gn, stateNames) without edges,
    // with the cases bound and every table built.
    std::unique_ptr<BayesNet> emptyNetwork(const PlantedCases& cases) const {
        auto net = std::make_unique<BayesNet>();
        for (std::size_t i = 0; i < size(); ++i) {
            auto node = std::make_unique<CanvasNode>();
            node->name = nodeName(i);
            node->states = stateNames(i);
            net->addNode(std::move(node));
        }
        auto table = std::make_shared<CaseTable>();
        table->createCases(cases.caseCount);
        for (const BnNode* node : net->bnNodes()) {
            const auto& codes = cases.byNode[node->id() - 1];
            auto column = table->bindColumn(node->id());
            for (std::size_t c = 0; c < cases.caseCount; ++c) {
                column[c] = static_cast<CaseTable::StoredCode>(codes[c]);
            }
        }
        for (BnNode* node : net->bnNodes()) {
            node->rebuildTables();
        }
        net->caseTable = std::move(table);
        net->dataState = DataState::Loaded;
        return net;
    }

    // The planted network as a document would hold it, without data: nodes G1..Gn on a grid
    // (stateNames, stateLimits), the planted edges, the planted CPDs as expert CPDs.
    std::unique_ptr<CanvasNet> canvasNetwork() const {
        auto net = std::make_unique<CanvasNet>();
        for (std::size_t i = 0; i < size(); ++i) {
            auto node = std::make_unique<CanvasNode>(static_cast<std::int32_t>(100 * (i % 100)),
                                                     static_cast<std::int32_t>(80 * (i / 100)));
            node->name = nodeName(i);
            node->states = stateNames(i);
            node->limits = stateLimits(i);
            net->addNode(std::move(node));
        }
        for (std::size_t i = 0; i < size(); ++i) {
            for (std::uint32_t p : parents[i]) {
                auto edge = std::make_unique<CanvasEdge>();
                edge->setTo(net->findBnNode(static_cast<ElementId>(i + 1)));
                edge->setFrom(net->findBnNode(static_cast<ElementId>(p + 1)));
                net->addEdge(std::move(edge));
            }
        }
        for (std::size_t i = 0; i < size(); ++i) {
            BnNode& node = *net->findBnNode(static_cast<ElementId>(i + 1));
            node.rebuildTables();
            std::copy(cpds[i].begin(), cpds[i].end(), node.tables.expertCpd->values().begin());
        }
        return net;
    }

    // The planted network itself: emptyNetwork plus the planted edges, its tables fresh, or
    // with the planted CPDs as working CPDs (the parameters the cases were drawn from).
    std::unique_ptr<BayesNet> plantedStructure(const PlantedCases& cases,
                                               PlantedCpds cpdsAs = PlantedCpds::Fresh) const {
        auto net = emptyNetwork(cases);
        for (std::size_t i = 0; i < size(); ++i) {
            for (std::uint32_t p : parents[i]) {
                auto edge = std::make_unique<CanvasEdge>();
                edge->setTo(net->findBnNode(static_cast<ElementId>(i + 1)));
                edge->setFrom(net->findBnNode(static_cast<ElementId>(p + 1)));
                net->addEdge(std::move(edge));
            }
        }
        for (BnNode* node : net->bnNodes()) {
            node->rebuildTables();
            if (cpdsAs == PlantedCpds::Working) {
                const std::vector<double>& planted = cpds[node->id() - 1];
                std::copy(planted.begin(), planted.end(),
                          node->tables.workingCpd->values().begin());
            }
        }
        return net;
    }
};

// The cases as a tab-delimited data file: one line per node (label G1..Gn), one column per
// case; states as their stateValue (-2, 0 and 2 for down, constant, up under the limits -1,1),
// a missing value as an empty field.
inline std::string dataFileText(const PlantedNetwork& truth, const PlantedCases& cases) {
    std::string text = "node";
    for (std::size_t c = 0; c < cases.caseCount; ++c) {
        text += "\tE" + std::to_string(c + 1);
    }
    text += '\n';
    for (std::size_t i = 0; i < truth.size(); ++i) {
        std::vector<std::string> values;
        for (std::uint32_t s = 0; s < truth.states[i]; ++s) {
            values.push_back(std::to_string(static_cast<int>(truth.stateValue(i, s))));
        }
        text += PlantedNetwork::nodeName(i);
        for (std::size_t c = 0; c < cases.caseCount; ++c) {
            const StateCode code = cases.byNode[i][c];
            text += '\t';
            if (code > 0) {
                text += values[static_cast<std::size_t>(code - 1)];
            }
        }
        text += '\n';
    }
    return text;
}

inline void writeDataFile(const PlantedNetwork& truth, const PlantedCases& cases,
                          const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string text = dataFileText(truth, cases);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace quillmap::testing
