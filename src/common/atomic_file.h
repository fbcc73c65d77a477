#pragma once

#include <filesystem>
#include <functional>
#include <ostream>

namespace quillmap {

// Writes a file so that a failed write never destroys the previous one: write() fills a
// temporary file in the target's folder, which then replaces the target in one rename. Returns
// false, leaving the target as it was and no temporary file behind, when the temporary file
// cannot be created, written or renamed. An exception thrown by write() propagates after the
// temporary file has been removed.
bool writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(std::ostream&)>& write);

}  // namespace quillmap
