#include "ui/edge_routes.h"

namespace quillmap {

const EdgeRoute* EdgeRoutes::find(ElementId fromId, const CanvasNode& from, ElementId toId,
                                  const CanvasNode& to) const {
    const auto found = routes_.find(std::make_pair(fromId, toId));
    if (found == routes_.end()) {
        return nullptr;
    }
    const Kept& kept = found->second;
    const bool inPlace =
        kept.fromAt == CanvasPoint{from.x, from.y} && kept.toAt == CanvasPoint{to.x, to.y};
    return inPlace ? &kept.route : nullptr;
}

}  // namespace quillmap
