// Writing and reading a network file of 2000 nodes and 4000 edges: documents, learning output
// and averaged-network imports all go through this text.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/random.h"
#include "model/canvas_node.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "model/node_states.h"

namespace quillmap {
namespace {

// Measures how fast a network is turned into its file text and how fast that text is parsed back.
// Both benchmarks build the same kind of seeded random network before their timed loop and pass it
// through one in-memory serialiser, so neither touches the disk. Throughput is given in bytes of
// that text, which makes the two directions comparable.
constexpr int kNodes = 2000;
constexpr std::size_t kEdges = 4000;
constexpr std::size_t kMaxParents = 4;

// A random DAG of three-state nodes: edges run from a lower to a higher node index, at most
// four parents per node; expert CPDs hold random values so the numbers are of realistic length.
std::unique_ptr<CanvasNet> randomNetwork() {
    seedThreadRandom(11);
    auto net = std::make_unique<CanvasNet>();
    std::vector<BnNode*> nodes;
    for (int i = 0; i < kNodes; ++i) {
        auto node = std::make_unique<CanvasNode>(static_cast<int>(randomInt(0, 4000)),
                                                 static_cast<int>(randomInt(0, 3000)));
        node->name = "GENE" + std::to_string(i);
        setStatesText(*node, "down,constant,up");
        setLimitsText(*node, "-1,1");
        createDiscretizer(*node);
        nodes.push_back(node.get());
        addNetworkNode(*net, std::move(node));
    }
    std::size_t edges = 0;
    // Only accepted edges count, so a refused draw is simply repeated. The loop can finish because
    // 4000 edges average two per node, well under the limit of four.
    while (edges < kEdges) {
        // Stopping at kNodes - 2 leaves at least one higher index for the child: from = 1998
        // forces to = 1999.
        const auto from = static_cast<std::size_t>(randomInt(0, kNodes - 2));
        const auto to =
            static_cast<std::size_t>(randomInt(static_cast<std::int64_t>(from) + 1, kNodes - 1));
        if (nodes[to]->parentCount() >= kMaxParents) {
            continue;
        }
        // Dividing by 7 mostly gives long fractions, such as 100 / 7 = 14.2857.
        auto edge = std::make_unique<CanvasEdge>(static_cast<float>(randomInt(0, 1000)) / 7.0f);
        if (edge->setTo(nodes[to]) && edge->setFrom(nodes[from]) &&
            addNetworkEdge(*net, std::move(edge))) {
            ++edges;
        }
    }
    for (BnNode* node : nodes) {
        // Filled after the edges are in, since a CPD's size depends on its node's parents.
        node->tables.expertCpd->randomise();
    }
    net->setPrior(0);
    net->setScore(-123456.789012345);
    net->cacheScore(5, -123999.5);
    return net;
}

std::string networkText(CanvasNet& net) {
    std::ostringstream out;
    writeNetwork(out, net);
    return out.str();
}

void BM_WriteNetwork(benchmark::State& state) {
    const auto net = randomNetwork();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = networkText(*net);
        // The network does not change between passes, so the last size holds for each of them.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_ReadNetwork(benchmark::State& state) {
    const auto source = randomNetwork();
    const std::string text = networkText(*source);
    for (auto _ : state) {
        // A new network per pass keeps reads independent; its construction and destruction are
        // timed too.
        CanvasNet net;
        readNetwork(text, net);
        benchmark::DoNotOptimize(net.edgeCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["file_bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_WriteNetwork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNetwork)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap
