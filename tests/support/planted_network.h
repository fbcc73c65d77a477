#pragma once

// Planted gene networks of realistic density in two forms.
//
// plantedNetwork builds the BayesNet itself (its CPDs lean towards one state per parent
// configuration); expressionFile writes a network's bound cases as an expression file.
//
// PlantedNetwork keeps a planted structure as plain arrays, which samples thousands of genes
// quickly: a random DAG (each node 0 to 3 parents, about 1.7 on average, every node with 3
// states), random CPDs strong enough that the data carry the structure, and cases drawn from it
// by forward sampling.
//
//   PlantedNetwork truth = PlantedNetwork::draw(500, seed);
//   PlantedCases cases = truth.sample(200, seed, 0.05);   // 5 % of values missing
//   auto net = truth.emptyNetwork(cases);                 // the nodes, no edges, cases bound
//   writeDataFile(truth, cases, path);                    // or the same as a data file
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

struct PlantedNetwork {
    static constexpr std::uint32_t kStates = 3;

    // parents[i]: indices of node i's parents, all smaller than i.
    std::vector<std::vector<std::uint32_t>> parents;
    // cpds[i]: kStates probabilities per parent configuration (first parent varies slowest).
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
    // which makes most rows clearly skewed.
    static PlantedNetwork draw(std::size_t n, std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        std::discrete_distribution<int> parentCount({0.1, 0.3, 0.4, 0.2});
        std::gamma_distribution<double> gamma(0.5, 1.0);
        PlantedNetwork net;
        net.parents.resize(n);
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
            for (std::size_t k = 0; k < chosen.size(); ++k) {
                rows *= kStates;
            }
            auto& cpd = net.cpds[i];
            cpd.resize(rows * kStates);
            for (std::size_t r = 0; r < rows; ++r) {
                double sum = 0.0;
                for (std::uint32_t s = 0; s < kStates; ++s) {
                    cpd[r * kStates + s] = gamma(rng) + 1e-3;
                    sum += cpd[r * kStates + s];
                }
                for (std::uint32_t s = 0; s < kStates; ++s) {
                    cpd[r * kStates + s] /= sum;
                }
            }
        }
        return net;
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
                    row = row * kStates + drawn[p];
                }
                double u = uniform(rng);
                std::uint32_t state = 0;
                while (state + 1 < kStates && u >= cpds[i][row * kStates + state]) {
                    u -= cpds[i][row * kStates + state];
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

    // The planted nodes (ids 1..n in index order, names G1..Gn, states down/constant/up)
    // without edges, with the cases bound and every table built.
    std::unique_ptr<BayesNet> emptyNetwork(const PlantedCases& cases) const {
        auto net = std::make_unique<BayesNet>();
        for (std::size_t i = 0; i < size(); ++i) {
            auto node = std::make_unique<CanvasNode>();
            node->name = nodeName(i);
            node->states = {"DOWN", "CONSTANT", "UP"};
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
    // (states DOWN/CONSTANT/UP, limits -1,1), the planted edges, the planted CPDs as expert CPDs.
    std::unique_ptr<CanvasNet> canvasNetwork() const {
        auto net = std::make_unique<CanvasNet>();
        for (std::size_t i = 0; i < size(); ++i) {
            auto node = std::make_unique<CanvasNode>(static_cast<std::int32_t>(100 * (i % 100)),
                                                     static_cast<std::int32_t>(80 * (i / 100)));
            node->name = nodeName(i);
            node->states = {"DOWN", "CONSTANT", "UP"};
            node->limits = {-1.0, 1.0};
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

    // The planted network itself: emptyNetwork plus the planted edges.
    std::unique_ptr<BayesNet> plantedStructure(const PlantedCases& cases) const {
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
        }
        return net;
    }
};

// Writes the cases as a tab-delimited data file: one line per node (label G1..Gn), one column
// per case; states as the values -2, 0 and 2 (down, constant, up under the limits -1,1), a
// missing value as an empty field.
inline void writeDataFile(const PlantedNetwork& truth, const PlantedCases& cases,
                          const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "node";
    for (std::size_t c = 0; c < cases.caseCount; ++c) {
        out << "\tE" << c + 1;
    }
    out << '\n';
    static const char* const kValues[] = {"-2", "0", "2"};
    for (std::size_t i = 0; i < truth.size(); ++i) {
        out << PlantedNetwork::nodeName(i);
        for (std::size_t c = 0; c < cases.caseCount; ++c) {
            const StateCode code = cases.byNode[i][c];
            out << '\t' << (code > 0 ? kValues[code - 1] : "");
        }
        out << '\n';
    }
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// n three-state genes G0..G(n-1) (ids 1..n) with round(parentsPerNode * n) edges, each from an
// earlier gene to a later one, at most maxParents per gene; the working CPDs are random and
// lean towards one state per parent configuration, so that the data carry the structure.
inline std::unique_ptr<BayesNet> plantedNetwork(std::mt19937& rng, int n,
                                                double parentsPerNode = 1.74, int maxParents = 3) {
    auto net = std::make_unique<BayesNet>();
    std::vector<BnNode*> nodes;
    for (int i = 0; i < n; ++i) {
        nodes.push_back(addStateNode(*net, "G" + std::to_string(i), 3));
    }
    const auto wanted = static_cast<int>(parentsPerNode * n + 0.5);
    std::vector<std::vector<int>> parents(static_cast<std::size_t>(n));
    int placed = 0;
    for (int attempt = 0; placed < wanted && attempt < 100 * wanted + 1000; ++attempt) {
        const int child = std::uniform_int_distribution<int>(1, n - 1)(rng);
        const int parent = std::uniform_int_distribution<int>(0, child - 1)(rng);
        std::vector<int>& list = parents[static_cast<std::size_t>(child)];
        if (std::ssize(list) >= maxParents ||
            std::find(list.begin(), list.end(), parent) != list.end()) {
            continue;
        }
        list.push_back(parent);
        ++placed;
    }
    for (int child = 0; child < n; ++child) {
        for (int parent : parents[static_cast<std::size_t>(child)]) {
            addParent(*net, nodes[static_cast<std::size_t>(parent)],
                      nodes[static_cast<std::size_t>(child)]);
        }
    }
    std::uniform_real_distribution<double> value(0.05, 1.0);
    for (BnNode* node : nodes) {
        std::span<double> cells = node->tables.workingCpd->values();
        for (std::size_t start = 0; start < cells.size(); start += 3) {
            const auto favoured = std::uniform_int_distribution<std::size_t>(0, 2)(rng);
            for (std::size_t s = 0; s < 3; ++s) {
                cells[start + s] = value(rng) + (s == favoured ? 2.0 : 0.0);
            }
        }
        node->tables.workingCpd->normalise();
    }
    return net;
}

// The bound cases of net as an expression file: a header line, then one line per gene with
// one value per case: -2, 0 or 2 for the three states (limits -1 and 1 read them back), empty
// when missing, with a trailing "*" when set by intervention.
inline std::string expressionFile(const BayesNet& net) {
    const CaseTable& cases = *net.caseTable;
    std::ostringstream out;
    out << "node";
    for (std::size_t c = 0; c < cases.caseCount(); ++c) {
        out << "\texp" << c + 1;
    }
    out << '\n';
    for (const BnNode* node : net.bnNodes()) {
        out << node->name;
        for (std::size_t c = 0; c < cases.caseCount(); ++c) {
            const StateCode code = cases.value(c, node->id());
            out << '\t';
            if (code != 0) {
                out << (static_cast<int>(stateIndexOf(code)) * 2 - 2) << (code < 0 ? "*" : "");
            }
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace quillmap::testing
