#pragma once

// Planted gene networks of realistic density (about 1.7 parents per node, at most 3) with
// random parameters, data sampled from them, and that data written as an expression file.
#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/random_network.h"

namespace quillmap::testing {

// n three-state genes G0..G(n-1) (ids 1..n) with round(parentsPerNode * n) edges, each from an
// earlier gene to a later one, at most maxParents per gene; the working CPDs are random and
// lean towards one state per parent configuration, so that the data carry the structure.
inline std::unique_ptr<BayesNet> plantedNetwork(std::mt19937& rng, int n,
                                                double parentsPerNode = 1.74,
                                                int maxParents = 3) {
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
