/*
 * Arranges the averaged nodes by way of a scratch network whose node set comes from the reference,
 * whose starting positions come from the averaged network, and whose edges are the averaged edges
 * that reach the threshold. Node sizes are measured first, then the layout goes through run. Once
 * it has succeeded, the new positions go back to the averaged nodes by matching ids.
 */
#include "ui/averaged_layout.h"

#include <memory>
#include <unordered_map>

#include "layout/layered_layout.h"
#include "ui/canvas_zoom.h"
#include "model/network_edits.h"

namespace quillmap {


bool arrangeAveragedNodes(AveragedNetwork& averaged, const CanvasNet& reference, double threshold,
                          const CanvasShapes& shapes, QSize window, const LayoutRun& run,
                          std::vector<EdgeRoute>* routes) {
    if (averaged.nodes().empty()) {
        return false;
    }
    // A copy of the reference's nodes joined by the shown edges, strongest first (an edge that
    // would close a cycle is left out), laid out, and its positions taken back.
    CanvasNet layout;
    if (!layout.canvasCopy(reference)) {
        return false;
    }
    // The copy brings the reference's own edges, which would otherwise shape the layers along with
    // the averaged ones.
    layout.deleteAllEdges();
    for (BnNode* node : layout.bnNodes()) {
        if (const CanvasNode* source = averaged.findNode(node->id())) {
            static_cast<CanvasNode*>(node)->x = source->x;
            static_cast<CanvasNode*>(node)->y = source->y;
        }
    }
    for (const AveragedEdge& edge : averaged.edgesAtLeast(threshold)) {
        auto link = std::make_unique<CanvasEdge>();
        link->setFrom(layout.findNode(edge.from));
        link->setTo(layout.findNode(edge.to));
        if (link->from() != nullptr && link->to() != nullptr) {
            addNetworkEdge(layout, std::move(link));
        }
    }
    std::unordered_map<const BnNode*, LayoutSize> sizes;
    for (const BnNode* node : layout.bnNodes()) {
        const CanvasRect r = shapes.boundingRect(static_cast<const CanvasNode&>(*node));
        sizes.emplace(node, LayoutSize{r.right - r.left, r.bottom - r.top});
    }
    const double shape = windowShape(window);
    // The closure holds layout, sizes and shape by reference, so run must not return before the
    // layout has ended.
    const bool arranged = run([&] {
        return arrangeLayered(
            layout, [&sizes](const BnNode& node) { return sizes.at(&node); }, shape, routes);
    });
    if (!arranged) {
        return false;
    }
    for (BnNode* node : layout.bnNodes()) {
        // A reference node whose id the averaged network lacks is skipped.
        if (CanvasNode* target = averaged.findNode(node->id())) {
            target->x = static_cast<const CanvasNode*>(node)->x;
            target->y = static_cast<const CanvasNode*>(node)->y;
        }
    }
    return true;
}

}  // namespace quillmap
