#pragma once

// Small random networks with random parameters and data, and brute-force inference over their
// full joint distribution, as the reference for the inference tests.
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "model/node_states.h"

namespace quillmap::testing {

// A node with the given number of states named S0, S1, ...
inline BnNode* addStateNode(BayesNet& net, const std::string& name, std::uint32_t states) {
    auto node = std::make_unique<CanvasNode>();
    node->name = name;
    for (std::uint32_t s = 0; s < states; ++s) {
        node->states.push_back("S" + std::to_string(s));
    }
    BnNode* raw = node.get();
    net.addNode(std::move(node));
    raw->rebuildTables();
    return raw;
}

inline void addParent(BayesNet& net, BnNode* parent, BnNode* child) {
    auto edge = std::make_unique<CanvasEdge>();
    edge->setTo(child);
    edge->setFrom(parent);
    net.addEdge(std::move(edge));
    child->rebuildTables();
}

// n nodes of 2 or 3 states; each node gets parents among earlier nodes with probability
// density; every working CPD random. Node ids are 1..n.
inline std::unique_ptr<BayesNet> randomNetwork(std::mt19937& rng, int n, double density,
                                               int maxParents = 3) {
    auto net = std::make_unique<BayesNet>();
    std::vector<BnNode*> nodes;
    for (int i = 0; i < n; ++i) {
        nodes.push_back(addStateNode(*net, "N" + std::to_string(i),
                                     std::uniform_int_distribution<std::uint32_t>(2, 3)(rng)));
    }
    for (int i = 1; i < n; ++i) {
        int parents = 0;
        for (int j = 0; j < i && parents < maxParents; ++j) {
            if (std::bernoulli_distribution(density)(rng)) {
                addParent(*net, nodes[static_cast<std::size_t>(j)],
                          nodes[static_cast<std::size_t>(i)]);
                ++parents;
            }
        }
    }
    std::uniform_real_distribution<double> value(0.05, 1.0);
    for (BnNode* node : nodes) {
        for (double& v : node->tables.workingCpd->values()) {
            v = value(rng);
        }
        node->tables.workingCpd->normalise();
    }
    return net;
}

// Binds random cases: each value missing with probability missing, intervened with
// probability intervened, otherwise a uniformly drawn observed state.
inline void bindRandomCases(std::mt19937& rng, BayesNet& net, std::size_t count, double missing,
                            double intervened) {
    auto cases = std::make_shared<CaseTable>();
    cases->createCases(count);
    for (BnNode* node : net.bnNodes()) {
        for (std::size_t c = 0; c < count; ++c) {
            StateCode code = 0;
            if (!std::bernoulli_distribution(missing)(rng)) {
                code = static_cast<StateCode>(std::uniform_int_distribution<std::uint32_t>(
                           0, node->stateCount() - 1)(rng)) +
                       1;
                if (std::bernoulli_distribution(intervened)(rng)) {
                    code = -code;
                }
            }
            cases->setValue(c, node->id(), code);
        }
    }
    net.caseTable = cases;
    net.dataState = DataState::Loaded;
}

// Binds cases drawn from the network's working CPDs (parents must have smaller ids than their
// children, as randomNetwork makes them), each value then hidden with probability missing.
inline void bindSampledCases(std::mt19937& rng, BayesNet& net, std::size_t count,
                             double missing = 0.0) {
    auto cases = std::make_shared<CaseTable>();
    cases->createCases(count);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Assignment drawn;
    for (std::size_t c = 0; c < count; ++c) {
        drawn.clear();
        for (const BnNode* node : net.bnNodes()) {
            const Cpd& cpd = *node->tables.workingCpd;
            drawn.set(node->id(), 0);
            const auto start = static_cast<std::uint64_t>(cpd.encodeAssignment(drawn));
            double u = uniform(rng);
            std::uint32_t state = 0;
            while (state + 1 < node->stateCount() && u >= cpd[start + state]) {
                u -= cpd[start + state];
                ++state;
            }
            drawn.set(node->id(), state);
        }
        for (const BnNode* node : net.bnNodes()) {
            const bool hidden = missing > 0.0 && std::bernoulli_distribution(missing)(rng);
            cases->setValue(c, node->id(),
                            hidden ? 0 : static_cast<StateCode>(drawn.get(node->id())) + 1);
        }
    }
    net.caseTable = cases;
    net.dataState = DataState::Loaded;
}

// P(query | evidence) by enumerating the joint, with the nodes in `clamped` cut from their
// parents and fixed to the given state (an intervention). Result keyed by the query states in
// query order.
inline std::map<std::vector<std::uint32_t>, double> bruteForcePosterior(
    const BayesNet& net, const std::vector<ElementId>& query,
    const std::map<ElementId, std::uint32_t>& evidence,
    const std::map<ElementId, std::uint32_t>& clamped = {}) {
    std::vector<const BnNode*> nodes;
    for (const BnNode* node : net.bnNodes()) {
        nodes.push_back(node);
    }
    std::map<ElementId, std::uint32_t> state;
    for (const BnNode* node : nodes) {
        state[node->id()] = 0;
    }
    std::map<std::vector<std::uint32_t>, double> result;
    double total = 0.0;
    for (;;) {
        bool consistent = true;
        for (const auto& [id, s] : evidence) {
            consistent = consistent && state[id] == s;
        }
        if (consistent) {
            double p = 1.0;
            Assignment a;
            for (const auto& [id, s] : state) {
                a.set(id, s);
            }
            for (const BnNode* node : nodes) {
                const auto clamp = clamped.find(node->id());
                if (clamp != clamped.end()) {
                    p *= state[node->id()] == clamp->second ? 1.0 : 0.0;
                } else {
                    const Cpd& cpd = *node->tables.workingCpd;
                    p *= cpd[static_cast<std::uint64_t>(cpd.encodeAssignment(a))];
                }
            }
            std::vector<std::uint32_t> key;
            for (ElementId id : query) {
                key.push_back(state[id]);
            }
            result[key] += p;
            total += p;
        }
        // Next joint state (odometer over all nodes).
        std::size_t i = 0;
        for (; i < nodes.size(); ++i) {
            std::uint32_t& s = state[nodes[i]->id()];
            if (++s < nodes[i]->stateCount()) {
                break;
            }
            s = 0;
        }
        if (i == nodes.size()) {
            break;
        }
    }
    for (auto& [key, p] : result) {
        p /= total;
    }
    return result;
}

// A random network (randomNetwork with edge chance 0.45 and at most two parents, skewed CPDs)
// and a copy of it without edges, bound to cases sampled from it with each value hidden with
// probability missing.
struct KnownNetwork {
    KnownNetwork(unsigned seed, int nodes, std::size_t cases, double missing = 0.0) {
        std::mt19937 rng(seed);
        truth = randomNetwork(rng, nodes, 0.45, 2);
        std::gamma_distribution<double> gamma(0.3, 1.0);
        for (BnNode* node : truth->bnNodes()) {
            for (double& v : node->tables.workingCpd->values()) {
                v = gamma(rng) + 1e-3;
            }
            node->tables.workingCpd->normalise();
        }
        bindSampledCases(rng, *truth, cases, missing);
        empty.workingCopy(*truth);
        empty.deleteAllEdges();
        for (BnNode* node : empty.bnNodes()) {
            node->rebuildTables();
        }
        empty.caseTable = truth->caseTable;
        empty.dataState = DataState::Loaded;
    }
    std::unique_ptr<BayesNet> truth;
    BayesNet empty;
};

}  // namespace quillmap::testing
