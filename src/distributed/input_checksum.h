#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillmap {

// A 64-bit FNV-1a checksum over the bytes of the files in order, each preceded by its length
// (an empty path counts as a file that is absent); nothing when a named file cannot be read.
// Processes that read their own copies of a run's inputs compare it to know they hold the same.
std::optional<std::uint64_t> inputChecksum(const std::vector<std::filesystem::path>& files);

}  // namespace quillmap
