#pragma once

#include <optional>

namespace quillmap {

// "quillmap-gui --render NET.bn -o PICTURE.png|svg [--scale N]": draws a network's canvas into
// a picture without a window. Returns the exit status, or nothing when the arguments do not
// ask for a picture.
std::optional<int> renderFromArguments(int argc, char** argv);

}  // namespace quillmap
