#pragma once

#include <filesystem>

#include "common/prompter.h"

namespace quillmap {

// The folder choosers of learning runs and the averaged-network commands. Each returns the
// chosen folder ending with a separator, or an empty path when the user cancelled.

// A folder to import networks (*.bn) from.
std::filesystem::path chooseImportFolder(Prompter& prompter);

// A folder for output. With check, the user confirms overwriting: the "~*.bn" files of the
// folder are then deleted.
std::filesystem::path chooseOutputFolder(Prompter& prompter, bool check);

}  // namespace quillmap
