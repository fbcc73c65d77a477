#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/prompter.h"
#include "ui/dialogs/drive_kinds.h"

namespace quillmap {

// What the folder dialog's "Open" does with the text typed into its folder box (empty: the
// folder it shows). A folder that exists is accepted; a missing one is created, with the
// user's consent, along its whole path. Texts that name no folder, a file, an invalid drive or
// a folder that cannot be created are reported after the typed text, and the dialog stays
// open (nothing is returned). An accepted folder ends with a separator.
std::optional<std::filesystem::path> acceptFolder(const std::string& typed,
                                                  const std::filesystem::path& currentFolder,
                                                  Prompter& prompter, const DriveKinds& drives);

// A path as a folder: with a separator at its end.
std::filesystem::path asFolder(const std::filesystem::path& path);

}  // namespace quillmap
