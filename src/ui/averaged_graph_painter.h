#pragma once

#include <QRect>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "averaging/averaged_network.h"
#include "ui/canvas_shapes.h"
#include "ui/edge_routes.h"

class QPainter;

namespace quillmap {

// The threshold slider of the averaged view runs from 0 (top, threshold 1.0) to 100 (bottom,
// threshold 0.0) and starts at 40 (threshold 0.6).
inline constexpr int kThresholdSliderStart = 40;
inline constexpr double kDefaultThreshold = 0.6;

// The confidence threshold at a slider position: (100 - position) / 100, computed so that the
// threshold is the double nearest its decimal value (1 - position * 0.01 is not: at 30 it lies
// above 0.7 and would hide an edge of confidence 0.7).
double thresholdAtPosition(int position);

// An averaged edge as the view draws it: straight, or an arc when the reverse edge is stronger.
struct ShownEdge {
    AveragedEdge edge;
    double reverseConfidence = 0.0;
    bool arc = false;
    std::int32_t penWidth = 0;
};

// The edges whose confidence reaches threshold, in edge-number order.
std::vector<ShownEdge> shownEdges(const AveragedNetwork& averaged, double threshold);

// How many edges reach threshold.
std::size_t shownEdgeCount(const AveragedNetwork& averaged, double threshold);

// The number of averaged edges per confidence bin: bin i holds the confidences in
// [i / bins, (i + 1) / bins), the last one also 1.0.
std::vector<std::size_t> confidenceHistogram(const AveragedNetwork& averaged, std::size_t bins);

// Draws an averaged network with the canvas's shapes and geometry.
class AveragedGraphPainter {
  public:
    // Edges with a route of the last arrangement are drawn along it while their nodes stay put.
    explicit AveragedGraphPainter(const CanvasShapes& shapes, const EdgeRoutes* routes = nullptr)
        : shapes_(shapes), routes_(routes) {}

    // Fills area with white, then draws the shown edges, every node, and the selected nodes
    // over them.
    void paint(QPainter& painter, const AveragedNetwork& averaged, double threshold,
               const std::vector<ElementId>& selection, const QRect& area) const;

    // The id of the first node, in id order, whose rectangle holds p; 0 for none. (Averaged
    // nodes belong to no graph: their ids are the keys of the node table.)
    ElementId nodeAt(const AveragedNetwork& averaged, CanvasPoint p) const;
    // The last drawn (topmost) shown edge whose line or arc passes within reach of p.
    std::optional<ShownEdge> edgeAt(const AveragedNetwork& averaged, double threshold,
                                    CanvasPoint p) const;
    // The box around every node; all 0 without nodes.
    CanvasRect drawingBounds(const AveragedNetwork& averaged) const;

  private:
    const CanvasShapes& shapes_;
    const EdgeRoutes* routes_;
};

// The part of the canvas a picture of the averaged network shows (as for a network).
QRect averagedPictureArea(const AveragedNetwork& averaged);

// What an exported picture of an averaged network tells under the drawing, so that it can be
// read away from the program: the threshold, the prior setting, how many networks were
// averaged, and which line width stands for which confidence.
struct AveragedLegend {
    double threshold = kDefaultThreshold;
    std::string prior;  // "uniform prior =1", "5 divided by cpd size", ...
    std::size_t networks = 0;
};

// The legend's height in canvas units.
inline constexpr int kLegendHeight = 64;

// Draws the legend into the box of width legendWidth whose top left corner is at.
void drawAveragedLegend(QPainter& painter, const AveragedLegend& legend, QPoint at,
                        int legendWidth);

// The prior setting as the legend names it; -1 (mixed or none) is "mixed prior settings".
std::string priorSettingText(PriorSetting prior);

// Draws the averaged network at threshold into a ".png" or ".svg" file, as the view shows it,
// with a legend under it when one is given. False, with a reason, when the format is unknown or
// the file cannot be written.
bool writeAveragedPicture(const AveragedNetwork& averaged, double threshold,
                          const std::vector<ElementId>& selection,
                          const std::filesystem::path& path, int scale, std::string& reason,
                          const AveragedLegend* legend = nullptr,
                          const EdgeRoutes* routes = nullptr);

}  // namespace quillmap
