#pragma once

#include <algorithm>
#include <optional>

#include "ui/canvas_geometry.h"

namespace quillmap {

// The smallest rectangle holding every rectangle it is given; empty (all zero) when none was.
class CanvasBounds {
  public:
    void include(const CanvasRect& r) {
        if (!bounds_) {
            bounds_ = r;
            return;
        }
        bounds_->left = std::min(bounds_->left, r.left);
        bounds_->top = std::min(bounds_->top, r.top);
        bounds_->right = std::max(bounds_->right, r.right);
        bounds_->bottom = std::max(bounds_->bottom, r.bottom);
    }
    CanvasRect rect() const { return bounds_.value_or(CanvasRect{}); }

  private:
    std::optional<CanvasRect> bounds_;
};

}  // namespace quillmap
