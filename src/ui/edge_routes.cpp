/*
 * Measures the box a drawn route needs and looks up kept routes by their pair of end nodes. A
 * route is given out while both ends have the coordinates recorded with it.
 */
#include "ui/edge_routes.h"

#include <cmath>

namespace quillmap {

CanvasRect EdgeRoutes::boundsOf(const EdgeRoute& route) {
    // The box grows from the first point, so the route must have at least one.
    double left = route.points.front().x;
    double right = left;
    double top = route.points.front().y;
    double bottom = top;
    const auto include = [&](const LayoutPoint& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    std::for_each(route.points.begin(), route.points.end(), include);
    if (route.tip) {
        include(*route.tip);
    }
    // Rounding outwards before the margin keeps fractions inside: x from 10.4 to 50.2 gives left
    // 10 - 12 = -2 and right 51 + 12 = 63.
    return {static_cast<std::int32_t>(std::floor(left)) - 12,
            static_cast<std::int32_t>(std::floor(top)) - 12,
            static_cast<std::int32_t>(std::ceil(right)) + 12,
            static_cast<std::int32_t>(std::ceil(bottom)) + 12};
}

const EdgeRoute* EdgeRoutes::find(ElementId fromId, const CanvasNode& from, ElementId toId,
                                  const CanvasNode& to) const {
    const auto found = routes_.find(std::make_pair(fromId, toId));
    if (found == routes_.end()) {
        return nullptr;
    }
    const Kept& kept = found->second;
    // The stale route stays in the map, so moving a node back to its exact old position makes the
    // route valid again.
    const bool inPlace =
        kept.fromAt == CanvasPoint{from.x, from.y} && kept.toAt == CanvasPoint{to.x, to.y};
    return inPlace ? &kept.route : nullptr;
}

}  // namespace quillmap
