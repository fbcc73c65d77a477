#pragma once

#include <optional>

namespace quillmap {

// "quillmap-gui --render NET.bn -o PICTURE.png|svg [--scale N]": draws a network's canvas into
// a picture without a window; "--render AVERAGED.matrix [--threshold T]" draws an averaged
// network as its view shows it at threshold T (0.6 unless given), with "--arrange" after laying
// its nodes out along the edges shown. Returns the exit status, or nothing when the arguments do not
// ask for a picture.
std::optional<int> renderFromArguments(int argc, char** argv);

}  // namespace quillmap
