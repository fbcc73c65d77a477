#pragma once

#include <QRect>
#include <filesystem>
#include <string>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// The part of the canvas a picture of the network shows: from the canvas origin (or further up
// and left when nodes lie there) to 20 units past the lowest and rightmost node.
QRect pictureArea(const BayesNet& net);

// Draws the network as on the canvas into a ".png" or ".svg" file, scale device units per
// canvas unit. False, with a reason, when the format is unknown or the file cannot be written.
bool writePicture(const BayesNet& net, const std::vector<GraphElement*>& selection,
                  const std::filesystem::path& path, int scale, std::string& reason);

}  // namespace quillmap
