// Working copies of a large network with its tables: copies are made for every estimation and
// every learning job, so they must stay linear in the network's size.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/random.h"
#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "model/node_states.h"

namespace quillmap {
namespace {

// n nodes of three states; node i gets up to two parents among the nodes before it.
std::unique_ptr<CanvasNet> layeredNetwork(int n) {
    auto net = std::make_unique<CanvasNet>();
    seedThreadRandom(3);
    std::vector<BnNode*> nodes;
    for (int i = 0; i < n; ++i) {
        auto node = std::make_unique<CanvasNode>(i * 10, i * 10);
        node->name = "G" + std::to_string(i);
        setStatesText(*node, "down,constant,up");
        setLimitsText(*node, "-1,1");
        createDiscretizer(*node);
        nodes.push_back(node.get());
        net->addNode(std::move(node));
    }
    for (int i = 1; i < n; ++i) {
        const int parents = i == 1 ? 1 : 2;
        for (int p = 0; p < parents; ++p) {
            auto edge = std::make_unique<CanvasEdge>();
            BnNode* from = nodes[static_cast<std::size_t>(randomInt(0, i - 1))];
            if (edge->setTo(nodes[static_cast<std::size_t>(i)]) && edge->setFrom(from)) {
                net->addEdge(std::move(edge));
            }
        }
    }
    for (BnNode* node : nodes) {
        node->rebuildTables();
    }
    return net;
}

void BM_WorkingCopy(benchmark::State& state) {
    const auto source = layeredNetwork(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BayesNet copy;
        benchmark::DoNotOptimize(copy.workingCopy(*source));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["edges"] = static_cast<double>(source->edgeCount());
}

BENCHMARK(BM_WorkingCopy)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmap
