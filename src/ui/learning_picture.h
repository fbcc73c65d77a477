#pragma once

#include <optional>

namespace quillmap {

// "quillmap-gui --learning-picture NET.bn DATA.txt -o PICTURE.png [--seconds N]": runs a greedy
// learning run on the network and data inside the "Computation" dialog without a screen,
// grabs the dialog after N seconds (default 20) into a PNG picture, cancels the run and waits
// for it. The run's files go to a temporary folder that is removed afterwards. Returns the
// exit status, or nothing when the arguments do not ask for this picture.
std::optional<int> learningPictureFromArguments(int argc, char** argv);

}  // namespace quillmap
