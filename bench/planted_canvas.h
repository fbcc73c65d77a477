#pragma once

#include <memory>

#include "inference/em.h"
#include "model/bayes_net.h"
#include "support/planted_network.h"

namespace quillmap::bench {

// The nodes of a planted gene network without its edges, as a learning run starts from them:
// a canvas network bound to complete cases sampled from the planted one, estimated; null when
// it cannot be made.
inline std::unique_ptr<CanvasNet> plantedCanvas(std::size_t genes, std::size_t cases,
                                                std::uint64_t seed) {
    const auto truth = testing::PlantedNetwork::draw(genes, seed);
    const auto sampled = truth.emptyNetwork(truth.sample(cases, seed + 6));
    // The canvas network has the same node ids as the sampled one, so the cases fit it.
    std::unique_ptr<CanvasNet> net = truth.canvasNetwork();
    net->deleteAllEdges();
    for (BnNode* node : net->bnNodes()) {
        node->rebuildTables();
    }
    net->caseTable = sampled->caseTable;
    net->dataState = DataState::Loaded;
    net->setPrior(0);
    if (!runEm(*net)) {
        return nullptr;
    }
    return net;
}

}  // namespace quillmap::bench
