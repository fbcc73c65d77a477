#pragma once

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "layout/layered_layout.h"
#include "model/canvas_node.h"
#include "ui/canvas_geometry.h"

namespace quillmap {

// The routes a layout drew for edges around the nodes in their way, kept while both ends of an
// edge stand where the layout put them: once either is moved, its edges are drawn straight
// again, as before.
class EdgeRoutes {
  public:
    // The routes of a layout, with the nodes it placed looked up by id (null: not drawn).
    template <typename NodeById>
    void take(std::vector<EdgeRoute> routes, const NodeById& nodeById) {
        routes_.clear();
        for (EdgeRoute& route : routes) {
            const CanvasNode* from = nodeById(route.from);
            const CanvasNode* to = nodeById(route.to);
            if (from != nullptr && to != nullptr) {
                const auto key = std::make_pair(route.from, route.to);
                routes_[key] = Kept{std::move(route), {from->x, from->y}, {to->x, to->y}};
            }
        }
    }
    void clear() { routes_.clear(); }
    bool empty() const { return routes_.empty(); }

    // The box around a route's points, with room for its arrowhead.
    static CanvasRect boundsOf(const EdgeRoute& route);

    // Grows bounds to hold every route whose ends stand where they stood (a curve may bow out
    // past the nodes), with the nodes looked up by id.
    template <typename NodeById>
    CanvasRect around(CanvasRect bounds, const NodeById& nodeById) const {
        for (const auto& [key, kept] : routes_) {
            const CanvasNode* from = nodeById(key.first);
            const CanvasNode* to = nodeById(key.second);
            if (from != nullptr && to != nullptr &&
                find(key.first, *from, key.second, *to) != nullptr) {
                const CanvasRect r = boundsOf(kept.route);
                bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                          std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
            }
        }
        return bounds;
    }

    // The route of the edge between the nodes of these ids, when both stand where they stood;
    // null otherwise.
    const EdgeRoute* find(ElementId fromId, const CanvasNode& from, ElementId toId,
                          const CanvasNode& to) const;

  private:
    struct Kept {
        EdgeRoute route;
        CanvasPoint fromAt;
        CanvasPoint toAt;
    };
    std::map<std::pair<ElementId, ElementId>, Kept> routes_;
};

}  // namespace quillmap
