// A step of the averaged view's threshold slider on an averaged network of 2000 genes: what the
// window does between two positions of the handle (the drawing, the histogram and the readout),
// with the window showing a part of the drawing at full size and with the whole drawing fitted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <memory>

#include "common/random.h"
#include "common/unattended_prompter.h"
#include "ui/averaged_graph_canvas.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cmatrix_reprent_view.h"

namespace quillmap {
namespace {

constexpr int kNodes = 2000;
constexpr int kEdges = 8000;
constexpr int kColumns = 45;

// Genes on a grid, each with a few averaged parents among the 60 genes before it, confidences
// spread over (0, 1].
AveragedNetwork gridAverage() {
    seedThreadRandom(11);
    AveragedNetwork::NodeTable nodes;
    for (int i = 1; i <= kNodes; ++i) {
        auto node = std::make_unique<CanvasNode>(80 + ((i - 1) % kColumns) * 140,
                                                 60 + ((i - 1) / kColumns) * 90);
        node->name = "GENE_" + std::to_string(31000 + i) + "_AT";
        nodes.emplace(static_cast<ElementId>(i), std::move(node));
    }
    ConfidenceMatrix confidence(kNodes + 1);
    for (int added = 0; added < kEdges;) {
        const auto to = static_cast<std::size_t>(randomInt(2, kNodes));
        const auto lowest = static_cast<int>(std::max<std::size_t>(1, to - 60));
        const auto from = static_cast<std::size_t>(randomInt(lowest, static_cast<int>(to - 1)));
        if (confidence.at(from, to) == 0.0) {
            confidence.set(from, to, static_cast<double>(randomInt(1, 100)) / 100.0);
            ++added;
        }
    }
    return AveragedNetwork(std::move(nodes), std::move(confidence));
}

struct Window {
    UnattendedPrompter prompter;
    ApplicationState state;
    CMatrixReprentDoc document{prompter, state};
    std::unique_ptr<CMatrixReprentView> view;

    explicit Window(bool fitted) {
        document.core().averaged() = gridAverage();
        view = std::make_unique<CMatrixReprentView>(document);
        view->resize(1800, 1100);
        view->show();
        QApplication::processEvents();
        if (fitted) {
            view->canvas().fitToWindow();
        }
        QApplication::processEvents();
    }

    // One step of the handle, and the window painted again.
    void step(int position) {
        view->slider().setValue(position);
        view->canvas().repaint();
        view->readout().repaint();
    }
};

void runSteps(benchmark::State& state, bool fitted) {
    Window window(fitted);
    int position = 40;
    for (auto _ : state) {
        position = position == 40 ? 41 : 40;
        window.step(position);
    }
    state.counters["edges"] = kEdges;
}

void BM_SliderStepWindowOfDrawing(benchmark::State& state) {
    runSteps(state, false);
}

void BM_SliderStepWholeDrawingFitted(benchmark::State& state) {
    runSteps(state, true);
}

BENCHMARK(BM_SliderStepWindowOfDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliderStepWholeDrawingFitted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap

int main(int argc, char** argv) {
    // Widgets without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
