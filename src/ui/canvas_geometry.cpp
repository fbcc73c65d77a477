/*
 * Does the canvas arithmetic for nodes and edges, with y growing downwards and real results cut to
 * whole units. nodeRect sizes a node around its name, edgeEnds uses boundaryPoint to cut the line
 * between two centres at the node outlines, and arrowhead and arcGeometry take two such end
 * points. Further functions serve hit and selection tests, file name labels and print scaling. No
 * state is kept between calls.
 */
#include "ui/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmap {

namespace {

// Cuts towards zero, so 16.9 gives 16 and -16.9 gives -16; the value must fit in 32 bits.
std::int32_t truncated(double value) {
    return static_cast<std::int32_t>(value);
}

double distance(CanvasPoint a, CanvasPoint b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

}  // namespace

CanvasRect normalised(CanvasRect rect) {
    if (rect.left > rect.right) {
        std::swap(rect.left, rect.right);
    }
    if (rect.top > rect.bottom) {
        std::swap(rect.top, rect.bottom);
    }
    return rect;
}

bool containsExclusive(const CanvasRect& rect, CanvasPoint p) {
    return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

CanvasRect nodeRect(CanvasPoint centre, TextExtent nameExtent) {
    // Halving in integers drops an odd unit: a name 41 wide around x = 100 spans 75 to 125.
    return normalised({centre.x - nameExtent.cx / 2 - 5, centre.y - nameExtent.cy / 2 - 5,
                       centre.x + nameExtent.cx / 2 + 5, centre.y + nameExtent.cy / 2 + 5});
}

CanvasPoint boundaryPoint(const CanvasRect& rect, CanvasPoint centre, CanvasPoint p) {
    if (containsExclusive(rect, p)) {
        return kNoPoint;
    }
    const double a = (rect.right - rect.left) * 0.5;
    const double b = (rect.bottom - rect.top) * 0.5;
    if (p.x != centre.x) {
        const double slope =
            static_cast<double>(p.y - centre.y) / static_cast<double>(p.x - centre.x);
        // The outline is the ellipse inscribed in rect, and t is its parameter where the ray from
        // centre to p crosses it. With a = 30, b = 20 and slope 1, t is about 56 degrees and both
        // offsets become 16. The signs are put back below, since atan cannot tell opposite
        // directions apart.
        const double t = std::atan(a * slope / b);
        std::int32_t dx = truncated(std::fabs(a * std::cos(t)));
        std::int32_t dy = truncated(std::fabs(b * std::sin(t)));
        if (p.x < centre.x) {
            dx = -dx;
        }
        if (p.y < centre.y) {
            dy = -dy;
        }
        return {centre.x + dx, centre.y + dy};
    }
    // A vertical line has no finite slope; the ellipse touches rect at the middle of its top and
    // bottom sides.
    const std::int32_t middle = (rect.left + rect.right) / 2;
    return p.y <= centre.y ? CanvasPoint{middle, rect.top} : CanvasPoint{middle, rect.bottom};
}

std::optional<EdgeEnds> edgeEnds(const CanvasRect& fromRect, CanvasPoint fromCentre,
                                 const CanvasRect& toRect, CanvasPoint toCentre) {
    const CanvasPoint p1 = boundaryPoint(fromRect, fromCentre, toCentre);
    const CanvasPoint p2 = boundaryPoint(toRect, toCentre, fromCentre);
    // A centre lying inside the other node's rectangle leaves no line to draw.
    if (p1 == kNoPoint || p2 == kNoPoint) {
        return std::nullopt;
    }
    return EdgeEnds{p1, p2};
}

std::int32_t edgePenWidth(double thickness) {
    // A thickness of 0.6 gives 3.45 and so 3, while 0.1 gives 0.95 and so 0.
    return truncated(thickness * 5 + 0.45);
}

Arrowhead arrowhead(CanvasPoint p1, CanvasPoint p2, bool arcMode) {
    constexpr double pi = std::numbers::pi;
    double beta = 0;
    if (p1.x == p2.x) {
        beta = p1.y < p2.y ? pi / 2 : -pi / 2;
    } else {
        // beta points from p2 back towards p1, counterclockwise with y up; atan covers half the
        // circle, hence the added pi when p1 is on the left.
        beta = -std::atan(static_cast<double>(p2.y - p1.y) / static_cast<double>(p2.x - p1.x));
        if (p1.x < p2.x) {
            beta += pi;
        }
    }
    if (arcMode) {
        beta += pi / 5;
    }
    const auto corner = [&](double angle) {
        return CanvasPoint{truncated(p2.x + 10 * std::cos(angle)),
                           truncated(p2.y - 10 * std::sin(angle))};
    };
    return {corner(beta - pi / 10), corner(beta + pi / 10)};
}

ArcGeometry arcGeometry(CanvasPoint p1, CanvasPoint p2) {
    // The centre lies half the chord's length off its middle, which makes a quarter circle: from
    // (0, 0) to (100, 0) it is (50, -50), with radius 70.7.
    const double r = distance(p1, p2) / std::numbers::sqrt2;
    const double cx = (p1.x + p2.x) / 2.0 + (p2.y - p1.y) / 2.0;
    const double cy = (p1.y + p2.y) / 2.0 - (p2.x - p1.x) / 2.0;
    ArcGeometry arc;
    arc.box = {truncated(cx - r), truncated(cy - r), truncated(cx + r), truncated(cy + r)};
    const auto angleOf = [&](CanvasPoint p) {
        return std::atan2(-(p.y - cy), p.x - cx) * 180.0 / std::numbers::pi;
    };
    arc.startDegrees = angleOf(p1);
    double sweep = angleOf(p2) - arc.startDegrees;
    // atan2 jumps at 180 degrees: from (0, 0) to (0, 100) the angles are 135 and -135, and -270
    // becomes 90.
    while (sweep < 0) {
        sweep += 360.0;
    }
    arc.sweepDegrees = sweep;
    return arc;
}

bool edgeContainsPoint(CanvasPoint p1, CanvasPoint p2, CanvasPoint p) {
    // This accepts a thin ellipse around the line: at length 100 it reaches about 7 units sideways
    // at the middle, but half a unit beyond the ends.
    return distance(p1, p) + distance(p2, p) - distance(p1, p2) <= 1.0;
}

bool nodeLiesWithin(const CanvasRect& nodeBounds, const CanvasRect& area) {
    const CanvasRect r = normalised(area);
    return nodeBounds.left >= r.left && nodeBounds.right <= r.right && nodeBounds.top >= r.top &&
           nodeBounds.bottom <= r.bottom;
}

bool edgeLiesWithin(CanvasPoint p1, CanvasPoint p2, const CanvasRect& area) {
    return containsExclusive(area, p1) && containsExclusive(area, p2);
}

std::string dataFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string breakDataFileName(std::string_view name, std::int32_t cx, std::int32_t labelWidth) {
    if (name.empty()) {
        return {};
    }
    const float charWidth = static_cast<float>(cx) / static_cast<float>(name.size());
    // One character is held back because the one that starts a new line is not counted. With
    // characters 10 wide and a label of 50, the first line takes 4 and later ones 5.
    const float limit = static_cast<float>(labelWidth) - charWidth;
    std::string shown;
    float accumulated = 0;
    for (char c : name) {
        if (accumulated >= limit) {
            shown += '\n';
            accumulated = 0;
        } else {
            accumulated += charWidth;
        }
        shown += c;
    }
    return shown;
}

PrintScale printScale(std::int32_t printerDpiX, std::int32_t printerDpiY, std::int32_t screenDpiX,
                      std::int32_t screenDpiY) {
    if (screenDpiX == 0 || screenDpiY == 0) {
        screenDpiX = 96;
        screenDpiY = 96;
    }
    // Integer division keeps whole factors: 600 over 96 gives 6.
    return {printerDpiX / screenDpiX, printerDpiY / screenDpiY};
}

}  // namespace quillmap
