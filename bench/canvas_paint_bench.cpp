// Painting, hit testing and rubber-band selection on a canvas of 2000 nodes and 4000 edges: a
// network of that many genes must stay usable on the screen.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "common/random.h"
#include "model/canvas_node.h"
#include "ui/canvas_painter.h"
#include "ui/canvas_shapes.h"

namespace quillmap {
namespace {

constexpr int kNodes = 2000;
constexpr std::size_t kEdges = 4000;
constexpr std::size_t kMaxParents = 3;
constexpr int kColumns = 45;
// The screen area painted: a large window.
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

// Genes on a grid as "quillmap new-network" places them, each with up to three parents among
// the 60 genes before it, so that edges are mostly short as in a laid-out network.
std::unique_ptr<CanvasNet> gridNetwork() {
    seedThreadRandom(7);
    auto net = std::make_unique<CanvasNet>();
    std::vector<CanvasNode*> nodes;
    for (int i = 0; i < kNodes; ++i) {
        auto node =
            std::make_unique<CanvasNode>(80 + (i % kColumns) * 140, 60 + (i / kColumns) * 90);
        node->name = "GENE_" + std::to_string(31000 + i) + "_AT";
        nodes.push_back(node.get());
        net->addNode(std::move(node));
    }
    std::size_t edges = 0;
    while (edges < kEdges) {
        const auto to = static_cast<int>(randomInt(1, kNodes - 1));
        const auto from = static_cast<int>(randomInt(std::max(0, to - 60), to - 1));
        if (nodes[static_cast<std::size_t>(to)]->parentCount() >= kMaxParents) {
            continue;
        }
        auto edge = std::make_unique<CanvasEdge>();
        if (edge->setFrom(nodes[static_cast<std::size_t>(from)]) &&
            edge->setTo(nodes[static_cast<std::size_t>(to)]) && net->addEdge(std::move(edge))) {
            ++edges;
        }
    }
    return net;
}

struct Scene {
    std::unique_ptr<CanvasNet> net = gridNetwork();
    FontTextMeasure measure{canvasFont()};
    CanvasShapes shapes{measure};
    CanvasPainter painter{shapes};
    std::vector<GraphElement*> selection;

    Scene() {
        // A tenth of the nodes selected, as after a rubber-band selection.
        int i = 0;
        for (BnNode* node : net->bnNodes()) {
            if (i++ % 10 == 0) {
                selection.push_back(node);
            }
        }
    }
};

// The whole drawing scaled into the window ("Fit to window"): every shape is drawn.
void BM_PaintWholeNetworkFitted(benchmark::State& state) {
    Scene scene;
    const CanvasRect bounds = scene.shapes.drawingBounds(*scene.net);
    const double zoom = std::min(kScreenWidth / double(bounds.right + 20),
                                 kScreenHeight / double(bounds.bottom + 20));
    QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        scene.painter.paintNetwork(painter, *scene.net, scene.selection,
                                   QRect(0, 0, bounds.right + 20, bounds.bottom + 20));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["shapes"] = double(scene.net->nodeCount() + scene.net->edgeCount());
}

// One window-sized part of the drawing at full size, as when scrolling.
void BM_PaintScrolledWindow(benchmark::State& state) {
    Scene scene;
    QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.translate(-2000, -1500);
        scene.painter.paintNetwork(painter, *scene.net, scene.selection,
                                   QRect(2000, 1500, kScreenWidth, kScreenHeight));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// What a mouse press looks up: the object under the pointer, nodes first, then edges.
void BM_ObjectAt(benchmark::State& state) {
    Scene scene;
    seedThreadRandom(3);
    std::vector<CanvasPoint> points;
    for (int i = 0; i < 256; ++i) {
        points.push_back({static_cast<std::int32_t>(randomInt(0, 6400)),
                          static_cast<std::int32_t>(randomInt(0, 4100))});
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.shapes.objectAt(*scene.net, points[next++ % points.size()]));
    }
}

// Releasing a rubber rectangle over a quarter of the drawing.
void BM_RubberBandSelection(benchmark::State& state) {
    Scene scene;
    const CanvasRect area{0, 0, 3200, 2050};
    for (auto _ : state) {
        std::size_t selected = 0;
        for (BnNode* node : scene.net->bnNodes()) {
            selected += scene.shapes.liesWithin(*node, area) ? 1 : 0;
        }
        for (CanvasEdge* edge : scene.net->canvasEdges()) {
            selected += scene.shapes.liesWithin(*edge, area) ? 1 : 0;
        }
        benchmark::DoNotOptimize(selected);
    }
}

BENCHMARK(BM_PaintWholeNetworkFitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScrolledWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RubberBandSelection)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap

int main(int argc, char** argv) {
    // Fonts without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
