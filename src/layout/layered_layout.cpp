#include "layout/layered_layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "layout/rank_folding.h"
#include "model/canvas_node.h"

namespace quillmap {

namespace {

// Graphviz keeps global state; one layout at a time.
std::mutex graphvizMutex;

constexpr double kPointsPerInch = 72.0;
constexpr double kCanvasUnitsPerInch = 96.0;
constexpr int kMargin = 20;
// Past this many nodes, crossing minimisation and network simplex get fewer rounds so that a
// network of thousands of genes is laid out in seconds.
constexpr std::size_t kLargeNetwork = 300;

struct GraphDeleter {
    void operator()(Agraph_t* graph) const { agclose(graph); }
};
struct ContextDeleter {
    void operator()(GVC_t* context) const { gvFreeContext(context); }
};

void setAttribute(void* object, const char* name, const std::string& value) {
    agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()),
              const_cast<char*>(""));
}

std::string inches(std::int32_t canvasUnits) {
    return std::to_string(canvasUnits / kCanvasUnitsPerInch);
}

}  // namespace

LayoutSize estimatedNodeSize(const BnNode& node) {
    return {static_cast<std::int32_t>(node.name.size()) * 7 + 10, 26};
}

bool arrangeLayered(CanvasNet& net, const NodeSizer& sizer, double windowShape) {
    if (net.nodeCount() == 0) {
        return true;
    }
    const std::lock_guard<std::mutex> lock(graphvizMutex);
    std::unique_ptr<GVC_t, ContextDeleter> context(gvContext());
    if (!context) {
        return false;
    }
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
    for (BnNode* node : net.bnNodes()) {
        const std::string key = "n" + std::to_string(node->id());
        Agnode_t* drawn = agnode(graph.get(), const_cast<char*>(key.c_str()), 1);
        if (drawn == nullptr) {
            return false;
        }
        const LayoutSize size = sizer(*node);
        setAttribute(drawn, "shape", "ellipse");
        setAttribute(drawn, "fixedsize", "true");
        setAttribute(drawn, "label", "");
        setAttribute(drawn, "width", inches(std::max(size.width, 1)));
        setAttribute(drawn, "height", inches(std::max(size.height, 1)));
        placed[node->id()] = drawn;
    }
    for (CanvasEdge* edge : net.canvasEdges()) {
        if (edge->from() == nullptr || edge->to() == nullptr) {
            continue;
        }
        if (agedge(graph.get(), placed[edge->from()->id()], placed[edge->to()->id()], nullptr, 1) ==
            nullptr) {
            return false;
        }
    }
    if (gvLayout(context.get(), graph.get(), "dot") != 0) {
        return false;
    }
    // Graphviz puts y upwards in points; the canvas has y downwards in screen units.
    std::vector<PlacedNode> positions;
    positions.reserve(net.nodeCount());
    for (BnNode* node : net.bnNodes()) {
        const pointf at = ND_coord(placed[node->id()]);
        const LayoutSize size = sizer(*node);
        positions.push_back({at.x * kCanvasUnitsPerInch / kPointsPerInch,
                             -at.y * kCanvasUnitsPerInch / kPointsPerInch, size.width,
                             size.height});
    }
    foldWideLayers(positions, windowShape);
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
    std::size_t index = 0;
    for (BnNode* node : net.bnNodes()) {
        const PlacedNode& at = positions[index++];
        auto& canvasNode = static_cast<CanvasNode&>(*node);
        canvasNode.x = static_cast<std::int32_t>(std::lround(at.x - left + kMargin));
        canvasNode.y = static_cast<std::int32_t>(std::lround(at.y - top + kMargin));
    }
    gvFreeLayout(context.get(), graph.get());
    return true;
}

}  // namespace quillmap
