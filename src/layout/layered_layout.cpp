/*
 * Places a network's nodes in layers and writes the result to the canvas nodes. arrangeLayered
 * measures the nodes, takes their centres from Graphviz's dot or, for large networks, from
 * quickLayers, folds drawings that suit the window shape badly, and shifts the whole to start at
 * the margin. Sizes and positions are matched to nodes by their place in bnNodes(), so that order
 * must stay the same throughout. Node coordinates are written only once a layout has succeeded.
 */
#include "layout/layered_layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "layout/quick_layers.h"
#include "layout/rank_folding.h"
#include "model/canvas_node.h"

namespace quillmap {

namespace {

// Graphviz keeps global state; one layout at a time.
std::mutex graphvizMutex;

// Graphviz takes node sizes in inches and gives positions in points, so both scales are needed: 36
// points are half an inch, or 48 canvas units.
constexpr double kPointsPerInch = 72.0;
constexpr double kCanvasUnitsPerInch = 96.0;
constexpr int kMargin = 20;
// Past this many nodes, crossing minimisation and network simplex get fewer rounds.
constexpr std::size_t kLargeNetwork = 300;
// Past this many, dot would take minutes (a learned network of 2000 genes did not finish in
// ten): the quick layered drawing takes over.
constexpr std::size_t kQuickLayoutAbove = 600;

struct GraphDeleter {
    void operator()(Agraph_t* graph) const { agclose(graph); }
};
struct ContextDeleter {
    void operator()(GVC_t* context) const { gvFreeContext(context); }
};

// agsafeset declares the attribute with an empty default when the graph does not have it yet,
// where a plain agset would fail. Graphviz keeps its own copy of the value, so temporaries may be
// passed.
void setAttribute(void* object, const char* name, const std::string& value) {
    agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()),
              const_cast<char*>(""));
}

std::string inches(std::int32_t canvasUnits) {
    return std::to_string(canvasUnits / kCanvasUnitsPerInch);
}

}  // namespace

// A name of 4 bytes gives 4 * 7 + 10 = 38 units of width; the height does not depend on the name.
LayoutSize estimatedNodeSize(const BnNode& node) {
    return {static_cast<std::int32_t>(node.name.size()) * 7 + 10, 26};
}

namespace {

// The centres Graphviz's dot gives the nodes, in node order, y growing downwards; false when
// the layout fails.
bool dotLayers(CanvasNet& net, const std::vector<PlacedNode>& sizes,
               std::vector<PlacedNode>& positions, std::vector<EdgeRoute>& routes) {
    // Declared first so that it is released last, after the deleters of the graph and the context
    // have made their own Graphviz calls.
    const std::lock_guard<std::mutex> lock(graphvizMutex);
    std::unique_ptr<GVC_t, ContextDeleter> context(gvContext());
    if (!context) {
        return false;
    }
    // Declared after the context, so that on every return the graph is closed before the context
    // is freed.
    std::unique_ptr<Agraph_t, GraphDeleter> graph(
        agopen(const_cast<char*>("network"), Agdirected, nullptr));
    if (!graph) {
        return false;
    }
    setAttribute(graph.get(), "rankdir", "TB");
    setAttribute(graph.get(), "nodesep", "0.25");
    setAttribute(graph.get(), "ranksep", "0.6");
    if (net.nodeCount() > kLargeNetwork) {
        setAttribute(graph.get(), "mclimit", "0.2");
        setAttribute(graph.get(), "nslimit", "2");
        setAttribute(graph.get(), "nslimit1", "2");
        setAttribute(graph.get(), "searchsize", "10");
    }
    std::vector<Agnode_t*> placed(net.lastNodeId() + 1, nullptr);
    std::size_t index = 0;
    for (BnNode* node : net.bnNodes()) {
        // The key comes from the id and not the node's name, because agnode hands back the
        // existing node when a key repeats.
        const std::string key = "n" + std::to_string(node->id());
        Agnode_t* drawn = agnode(graph.get(), const_cast<char*>(key.c_str()), 1);
        if (drawn == nullptr) {
            return false;
        }
        const PlacedNode& size = sizes[index++];
        setAttribute(drawn, "shape", "ellipse");
        // With a fixed size and no label, dot keeps the width and height given here instead of
        // fitting them to text.
        setAttribute(drawn, "fixedsize", "true");
        setAttribute(drawn, "label", "");
        setAttribute(drawn, "width", inches(std::max(size.width, 1)));
        setAttribute(drawn, "height", inches(std::max(size.height, 1)));
        placed[node->id()] = drawn;
    }
    std::vector<std::pair<Agedge_t*, const CanvasEdge*>> drawnEdges;
    for (CanvasEdge* edge : net.canvasEdges()) {
        if (edge->from() == nullptr || edge->to() == nullptr) {
            continue;
        }
        Agedge_t* drawn =
            agedge(graph.get(), placed[edge->from()->id()], placed[edge->to()->id()], nullptr, 1);
        if (drawn == nullptr) {
            return false;
        }
        drawnEdges.emplace_back(drawn, edge);
    }
    if (gvLayout(context.get(), graph.get(), "dot") != 0) {
        return false;
    }
    // Graphviz puts y upwards in points; the canvas has y downwards in screen units.
    positions = sizes;
    // Walks the nodes in the same order as when they were added, so index again matches sizes. The
    // sign of y flips: 72 points up becomes -96 canvas units.
    index = 0;
    for (BnNode* node : net.bnNodes()) {
        const pointf at = ND_coord(placed[node->id()]);
        positions[index].x = at.x * kCanvasUnitsPerInch / kPointsPerInch;
        positions[index].y = -at.y * kCanvasUnitsPerInch / kPointsPerInch;
        ++index;
    }
    const auto canvasPoint = [](pointf p) {
        return LayoutPoint{p.x * kCanvasUnitsPerInch / kPointsPerInch,
                           -p.y * kCanvasUnitsPerInch / kPointsPerInch};
    };
    routes.clear();
    for (const auto& [drawn, edge] : drawnEdges) {
        const splines* spline = ED_spl(drawn);
        // Skips edges without a drawn curve; one cubic piece needs at least 4 points, the start
        // and three more. Only the first Bézier of the spline is read.
        if (spline == nullptr || spline->size < 1 || spline->list[0].size < 4) {
            continue;
        }
        const bezier& piece = spline->list[0];
        EdgeRoute route{edge->from()->id(), edge->to()->id(), {}, std::nullopt};
        for (int i = 0; i < piece.size; ++i) {
            route.points.push_back(canvasPoint(piece.list[i]));
        }
        if (piece.eflag != 0) {
            route.tip = canvasPoint(piece.ep);
        }
        routes.push_back(std::move(route));
    }
    // The layout data hangs on the graph, so it is freed before the graph is closed; the routes
    // hold copies of the points by now.
    gvFreeLayout(context.get(), graph.get());
    return true;
}

}  // namespace

bool arrangeLayered(CanvasNet& net, const NodeSizer& sizer, double windowShape,
                    std::vector<EdgeRoute>* routes) {
    if (net.nodeCount() == 0) {
        return true;
    }
    std::vector<BnNode*> nodes;
    std::vector<PlacedNode> sizes;
    for (BnNode* node : net.bnNodes()) {
        const LayoutSize size = sizer(*node);
        nodes.push_back(node);
        sizes.push_back({0, 0, size.width, size.height});
    }
    std::vector<PlacedNode> positions;
    std::vector<EdgeRoute> drawnRoutes;
    // 600 nodes still go to dot, 601 do not. The quick drawing yields no routes, so drawnRoutes
    // stays empty on that branch.
    if (net.nodeCount() > kQuickLayoutAbove) {
        positions = quickLayers(nodes, sizes);
    } else if (!dotLayers(net, sizes, positions, drawnRoutes)) {
        return false;
    }
    // Folding moves nodes away from the routes Graphviz drew between them.
    const bool folded = foldWideLayers(positions, windowShape);
    // foldTallDrawing stands left of the || so that it runs even when the wide fold has already
    // changed the drawing; the other way round it would be skipped.
    if (foldTallDrawing(positions, windowShape) || folded) {
        drawnRoutes.clear();
    }
    // Finds the top left corner of the node boxes, not of their centres. A leftmost node with
    // centre 50 and width 40 gives left = 30 and ends at 50 - 30 + 20 = 40, so its box starts at
    // the margin.
    double left = 0;
    double top = 0;
    bool first = true;
    for (const PlacedNode& at : positions) {
        const double x = at.x - at.width / 2.0;
        const double y = at.y - at.height / 2.0;
        left = first ? x : std::min(left, x);
        top = first ? y : std::min(top, y);
        first = false;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The cast is unchecked and relies on the nodes of a CanvasNet being CanvasNode objects.
        auto& canvasNode = static_cast<CanvasNode&>(*nodes[i]);
        canvasNode.x = static_cast<std::int32_t>(std::lround(positions[i].x - left + kMargin));
        canvasNode.y = static_cast<std::int32_t>(std::lround(positions[i].y - top + kMargin));
    }
    if (routes != nullptr) {
        // Routes move by the same offset as the nodes but are not rounded, so a route end can be
        // up to half a unit off its node.
        const auto shift = [&](LayoutPoint& p) {
            p.x += kMargin - left;
            p.y += kMargin - top;
        };
        for (EdgeRoute& route : drawnRoutes) {
            std::for_each(route.points.begin(), route.points.end(), shift);
            if (route.tip) {
                shift(*route.tip);
            }
        }
        *routes = std::move(drawnRoutes);
    }
    return true;
}

}  // namespace quillmap
