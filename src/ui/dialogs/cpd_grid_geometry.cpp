/*
 * Fits the grid into the client area, first across and then down, and never returns a negative
 * size.
 */
#include "ui/dialogs/cpd_grid_geometry.h"

#include <algorithm>

namespace quillmap {

QRect cpdGridGeometry(QSize client, QSize wanted, int scrollBarExtent) {
    int width = wanted.width();
    int height = wanted.height();
    if (client.width() < wanted.width() + 30) {
        width = client.width() - 30;
        height += scrollBarExtent;
    }
    if (client.height() < wanted.height() + 70) {
        height = client.height() - 70;
        width += scrollBarExtent;
        // The added scroll bar must not push the grid back over the width limit.
        width = std::min(width, client.width() - 30);
    }
    return {10, 60, std::max(0, width), std::max(0, height)};
}

}  // namespace quillmap
