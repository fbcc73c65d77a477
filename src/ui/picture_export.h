#pragma once

#include <QRect>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/canvas_geometry.h"
#include "ui/edge_routes.h"

class QPainter;

#include "model/bayes_net.h"

namespace quillmap {

// The part of the canvas a picture of the network shows: from the canvas origin (or further up
// and left when nodes lie there) to 20 units past the lowest and rightmost node.
QRect pictureArea(const BayesNet& net);
// The same for a drawing whose nodes lie within bounds.
QRect pictureAreaAround(const CanvasRect& bounds);

// Writes a ".png" or ".svg" picture of area, scale device units per canvas unit; paint draws in
// canvas coordinates. False, with a reason, when the format is unknown or the file cannot be
// written.
bool writePictureOf(const QRect& area, const std::filesystem::path& path, int scale,
                    const std::function<void(QPainter&)>& paint, std::string& reason);

// Draws the network as on the canvas into a ".png" or ".svg" file, scale device units per
// canvas unit. False, with a reason, when the format is unknown or the file cannot be written.
bool writePicture(const BayesNet& net, const std::vector<GraphElement*>& selection,
                  const std::filesystem::path& path, int scale, std::string& reason,
                  const EdgeRoutes* routes = nullptr);

}  // namespace quillmap
