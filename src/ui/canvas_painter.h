#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/bayes_net.h"
#include "ui/canvas_shapes.h"
#include "ui/edge_routes.h"

class QPainter;

namespace quillmap {

// How a shape is drawn.
enum class DrawMode {
    Normal = 101,
    Selected = 102,  // drawn a second time over the normal drawing
    Outline = 103,   // drag feedback with the painter's current pen: no text, no arrowhead
    Arc = 104,       // edges of the averaged view drawn as arcs
};

// Measures with the metrics of a font (the canvas font on the screen, in pictures and in print).
// Extents are remembered by text: hit tests and paints measure every node name again and again.
class FontTextMeasure : public TextMeasure {
  public:
    explicit FontTextMeasure(const QFont& font);
    TextExtent extent(std::string_view text) const override;

  private:
    QFont font_;
    QFontMetrics metrics_;
    std::int32_t height_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    mutable std::unordered_map<std::string, TextExtent, TextHash, std::equal_to<>> known_;
};

// The font node names are measured and drawn in.
const QFont& canvasFont();

// Draws networks with a QPainter in canvas coordinates (the caller sets any scaling).
class CanvasPainter {
  public:
    explicit CanvasPainter(const CanvasShapes& shapes, const EdgeRoutes* routes = nullptr)
        : shapes_(shapes), routes_(routes) {}
    // Edges that a layout routed are drawn along their routes while their nodes stay put.
    void setRoutes(const EdgeRoutes* routes) { routes_ = routes; }
    const EdgeRoutes* routes() const { return routes_; }

    void drawNode(QPainter& painter, const CanvasNode& node, DrawMode mode) const;
    void drawEdge(QPainter& painter, const GraphEdge& edge, DrawMode mode) const;
    // A directed edge of the given thickness between two nodes that no graph joins (the edges
    // of the averaged view).
    void drawLink(QPainter& painter, const CanvasNode& from, const CanvasNode& to,
                  double thickness, DrawMode mode) const;
    // An edge along the route a layout drew: the curve, and the arrowhead at its end.
    void drawRoute(QPainter& painter, const EdgeRoute& route, double thickness,
                   DrawMode mode) const;
    // The rubber rectangle and outlines: a dashed black pen one unit wide.
    static void selectFeedbackPen(QPainter& painter);

    // Fills area with white, then draws every edge, every node, and the selection over them.
    // Shapes entirely outside area are skipped.
    void paintNetwork(QPainter& painter, const BayesNet& net,
                      const std::vector<GraphElement*>& selection, const QRect& area) const;

  private:
    void drawEdgeBetween(QPainter& painter, double thickness, bool directed, const EdgeEnds& ends,
                         DrawMode mode) const;
    void drawNodeIn(QPainter& painter, const CanvasNode& node, const CanvasRect& rect,
                    DrawMode mode) const;

    const CanvasShapes& shapes_;
    const EdgeRoutes* routes_;
};

}  // namespace quillmap
