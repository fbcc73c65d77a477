#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmap {

// Canvas coordinates are device units of the screen, y growing downwards.
struct CanvasPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

// The answer of boundaryPoint when there is none, and the "no drag running" marker.
inline constexpr CanvasPoint kNoPoint{-1, -1};

struct CanvasRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const CanvasRect&) const = default;
};

struct TextExtent {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

// Measures node names in the font the canvas draws them with.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    virtual TextExtent extent(std::string_view text) const = 0;
};

// Swaps corners so that left <= right and top <= bottom.
CanvasRect normalised(CanvasRect rect);

// Inside with the right and bottom edges excluded.
bool containsExclusive(const CanvasRect& rect, CanvasPoint p);

// The node's bounding rectangle: the name's extent around the centre, 5 units of margin.
CanvasRect nodeRect(CanvasPoint centre, TextExtent nameExtent);

// The point of the ellipse inscribed in rect on the ray from centre towards p; kNoPoint when p
// lies inside rect.
CanvasPoint boundaryPoint(const CanvasRect& rect, CanvasPoint centre, CanvasPoint p);

// Both ends of an edge drawn between two nodes, or nothing when the nodes overlap.
struct EdgeEnds {
    CanvasPoint p1;  // on the from-node
    CanvasPoint p2;  // on the to-node
};
std::optional<EdgeEnds> edgeEnds(const CanvasRect& fromRect, CanvasPoint fromCentre,
                                 const CanvasRect& toRect, CanvasPoint toCentre);

// The pen width of an edge of the given thickness (0 is the thinnest line of the device).
std::int32_t edgePenWidth(double thickness);

// The two back corners of the arrowhead triangle (p2, q1, q2).
struct Arrowhead {
    CanvasPoint q1;
    CanvasPoint q2;
};
Arrowhead arrowhead(CanvasPoint p1, CanvasPoint p2, bool arcMode);

// The quarter circle from p1 to p2, swept counter-clockwise on the screen.
struct ArcGeometry {
    CanvasRect box;          // the circle's box, truncated to integers
    double startDegrees = 0;  // angle of p1 seen from the centre, counter-clockwise, y up
    double sweepDegrees = 0;  // counter-clockwise sweep from p1 to p2
};
ArcGeometry arcGeometry(CanvasPoint p1, CanvasPoint p2);

// Hit tests of the two shape kinds.
bool edgeContainsPoint(CanvasPoint p1, CanvasPoint p2, CanvasPoint p);
bool nodeLiesWithin(const CanvasRect& nodeBounds, const CanvasRect& area);
bool edgeLiesWithin(CanvasPoint p1, CanvasPoint p2, const CanvasRect& area);

// The data-file label: the part of the path after its last slash or backslash.
std::string dataFileName(std::string_view path);

// Breaks name into lines for a label labelWidth wide, given the name's measured width cx: each
// character is taken to be cx / n wide, and a line feed goes in once the accumulated width
// reaches labelWidth minus one character.
std::string breakDataFileName(std::string_view name, std::int32_t cx, std::int32_t labelWidth);

// The printer's scale over the screen's, per axis (integer division; an unknown screen
// resolution counts as 96 dots per inch).
struct PrintScale {
    std::int32_t x = 1;
    std::int32_t y = 1;
};
PrintScale printScale(std::int32_t printerDpiX, std::int32_t printerDpiY, std::int32_t screenDpiX,
                      std::int32_t screenDpiY);

}  // namespace quillmap
