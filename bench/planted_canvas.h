#pragma once

#include <memory>

#include "inference/em.h"
#include "model/bayes_net.h"
#include "support/planted_network.h"

namespace quillmap::bench {

// The nodes of a planted gene network without its edges, as a learning run starts from them:
// a canvas network bound to complete cases sampled from the planted one, estimated.
inline std::unique_ptr<CanvasNet> plantedCanvas(std::size_t genes, std::size_t cases,
                                                std::uint64_t seed) {
    const auto truth = testing::PlantedNetwork::draw(genes, seed);
    const auto sampled = truth.emptyNetwork(truth.sample(cases, seed + 6));
    auto net = std::make_unique<CanvasNet>();
    net->canvasCopy(*sampled);
    net->caseTable = sampled->caseTable;
    net->dataState = DataState::Loaded;
    net->setPrior(0);
    runEm(*net);
    return net;
}

}  // namespace quillmap::bench
