/*
 * Writes drawings to PNG or SVG files. writePicture works out the area to show and passes a paint
 * callback to writePictureOf, which picks the device by file extension and sets up the painter so
 * that the callback can draw in canvas coordinates whatever the scale. Failures return false with
 * the reason filled in.
 */
#include "ui/picture_export.h"

#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>

#include "ui/canvas_painter.h"

namespace quillmap {

namespace {

constexpr int kMargin = 20;
// Beyond this many pixels a side the picture would take more memory than is sensible.
constexpr long long kMaxPixels = 400LL * 1000 * 1000;

}  // namespace

QRect pictureArea(const BayesNet& net) {
    const FontTextMeasure measure(canvasFont());
    const CanvasShapes shapes(measure);
    return pictureAreaAround(shapes.drawingBounds(net));
}

QRect pictureAreaAround(const CanvasRect& bounds) {
    const int left = std::min(0, bounds.left - kMargin);
    const int top = std::min(0, bounds.top - kMargin);
    // A QRect made from two points includes both corners, hence the - 1: bounds.right = 100 gives
    // 119 as the last column, and with left = 0 a width of 120.
    return QRect(QPoint(left, top), QPoint(bounds.right + kMargin - 1, bounds.bottom + kMargin - 1));
}

bool writePicture(const BayesNet& net, const std::vector<GraphElement*>& selection,
                  const std::filesystem::path& path, int scale, std::string& reason,
                  const EdgeRoutes* routes) {
    // The same shapes measure the bounds and later paint, so the area and the drawing rest on the
    // same font metrics.
    const FontTextMeasure measure(canvasFont());
    const CanvasShapes shapes(measure);
    CanvasRect bounds = shapes.drawingBounds(net);
    // Routed edges are counted in as well, so that one led around the nodes is not cut off at the
    // picture's border.
    if (routes != nullptr) {
        bounds = routes->around(bounds, [&net](ElementId id) {
            return static_cast<const CanvasNode*>(static_cast<const BnNode*>(net.findNode(id)));
        });
    }
    const QRect area = pictureAreaAround(bounds);
    return writePictureOf(
        area, path, scale,
        [&](QPainter& painter) {
            CanvasPainter(shapes, routes).paintNetwork(painter, net, selection, area);
        },
        reason);
}

bool writePictureOf(const QRect& area, const std::filesystem::path& path, int scale,
                    const std::function<void(QPainter&)>& paint, std::string& reason) {
    const std::string extension = path.extension().string();
    const QString fileName = QString::fromStdString(path.string());
    // The cast comes before the first multiplication, so the whole product is 64-bit. An area of
    // 5000 x 4000 passes at scale 4 (320 million pixels) and is refused at scale 5 (500 million).
    if (scale < 1 || static_cast<long long>(area.width()) * scale * area.height() * scale >
                         kMaxPixels) {
        reason = "the picture would be too large";
        return false;
    }
    if (extension == ".png" || extension == ".PNG") {
        // A new QImage has undefined pixels, so paint has to cover the whole area, background
        // included.
        QImage image(area.size() * scale, QImage::Format_RGB32);
        // 96 dots per inch times scale, converted to dots per metre: 3779 at scale 1 and 7559 at
        // scale 2. The nominal printed size thus stays the same while the detail grows.
        image.setDotsPerMeterX(static_cast<int>(96 * scale / 0.0254));
        image.setDotsPerMeterY(static_cast<int>(96 * scale / 0.0254));
        {
            // The painter's block ends before save, so that painting is finished when the image is
            // written.
            QPainter painter(&image);
            painter.scale(scale, scale);
            // Applied after the scaling, so the shift is in canvas units: with left = -35 and
            // scale 2, canvas x = -35 lands on pixel 0 and x = 0 on pixel 70.
            painter.translate(-area.left(), -area.top());
            paint(painter);
        }
        if (!image.save(fileName, "PNG")) {
            reason = "cannot write " + path.string();
            return false;
        }
        return true;
    }
    if (extension == ".svg" || extension == ".SVG") {
        QSvgGenerator generator;
        generator.setFileName(fileName);
        generator.setSize(area.size() * scale);
        generator.setViewBox(QRect(QPoint(0, 0), area.size() * scale));
        generator.setResolution(96 * scale);
        generator.setTitle(QStringLiteral("Quillmap network"));
        QPainter painter;
        // begin opens the output file, so a path that cannot be written shows up here.
        if (!painter.begin(&generator)) {
            reason = "cannot write " + path.string();
            return false;
        }
        painter.scale(scale, scale);
        painter.translate(-area.left(), -area.top());
        paint(painter);
        painter.end();
        return true;
    }
    reason = "the picture must be a .png or .svg file";
    return false;
}

}  // namespace quillmap
