#pragma once

// Networks over a few genes with given structures and scores, written as the ".bn" files a
// learning run leaves; shared by the averaging tests and benchmark.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "model/node_states.h"
#include "model/stored_network.h"

namespace quillmap::testing {

using EdgeList = std::vector<std::pair<ElementId, ElementId>>;
using ScoreList = std::vector<ScoreCache::Entry>;

// The genes of examples/tiny.txt, in file order.
inline std::vector<std::string> tinyGenes() {
    return {"TP53", "MDM2", "CDKN1A", "MYC", "CCNB1", "CDK1"};
}

inline std::vector<std::string> numberedGenes(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= count; ++i) {
        names.push_back("G" + std::to_string(i));
    }
    return names;
}

// Nodes named as given (ids 1..n, three states with limits -1,1, on a diagonal), the edges by
// id, and the score state: the prior setting and the score list, the current score taken
// from it.
inline std::unique_ptr<CanvasNet> geneNetwork(const std::vector<std::string>& names,
                                              const EdgeList& edges, PriorSetting prior,
                                              const ScoreList& scores) {
    auto net = std::make_unique<CanvasNet>();
    int place = 40;
    for (const std::string& name : names) {
        auto node = std::make_unique<CanvasNode>(place, place + 5);
        place += 30;
        node->name = name;
        setStatesText(*node, "down,constant,up");
        setLimitsText(*node, "-1,1");
        createDiscretizer(*node);
        addNetworkNode(*net, std::move(node));
    }
    for (const auto& [from, to] : edges) {
        auto edge = std::make_unique<CanvasEdge>();
        if (edge->setTo(net->findBnNode(to)) && edge->setFrom(net->findBnNode(from))) {
            addNetworkEdge(*net, std::move(edge));
        }
    }
    for (const ScoreCache::Entry& pair : scores) {
        net->cacheScore(pair.prior, pair.score);
    }
    net->setPrior(prior);
    return net;
}

// The same over n genes G1..Gn.
inline std::unique_ptr<CanvasNet> geneNetwork(std::size_t n, const EdgeList& edges,
                                              PriorSetting prior, const ScoreList& scores) {
    return geneNetwork(numberedGenes(n), edges, prior, scores);
}

// Writes folder/name + ".bn".
inline bool writeNetworkFile(const std::filesystem::path& folder, const std::string& name,
                             CanvasNet& net) {
    return saveNetwork(net, folder / name);
}

inline std::unique_ptr<StoredNetwork> storedNetwork(const EdgeList& edges, double score,
                                                    PriorSetting prior = 0) {
    return std::make_unique<StoredNetwork>(edges, ScoreList{{prior, score}}, prior);
}

}  // namespace quillmap::testing
