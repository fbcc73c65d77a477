#pragma once

#include <QSize>
#include <functional>

#include "averaging/averaged_network.h"
#include "layout/layered_layout.h"
#include "model/bayes_net.h"
#include "ui/canvas_shapes.h"

namespace quillmap {

// Lays the averaged nodes out in layers along the edges that reach threshold, strongest first
// (an edge that would close a cycle is left out), with the canvas's Graphviz layout and node
// sizes as shapes measures them. The reference network gives the node set. False, with the
// positions unchanged, when there are no nodes or the layout fails. Layers much wider than a
// window of the given size are folded into rows (an empty size: any shape). The layout itself
// (which reads neither the averaged network nor the shapes) goes through run, which may take it
// to another thread. routes receives the edge routes of the layout, keyed by the averaged ids.
using LayoutRun = std::function<bool(const std::function<bool()>& layout)>;
bool arrangeAveragedNodes(
    AveragedNetwork& averaged, const CanvasNet& reference, double threshold,
    const CanvasShapes& shapes, QSize window = {},
    const LayoutRun& run = [](const std::function<bool()>& layout) { return layout(); },
    std::vector<EdgeRoute>* routes = nullptr);


}  // namespace quillmap
