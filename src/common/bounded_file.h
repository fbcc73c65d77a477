#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmap {

enum class BoundedFileRead { Read, CannotOpen, TooLarge, Failed };

// Reads a whole file into text, refusing one of more than maxBytes before text grows past that,
// so an absurd or endless file (a device, a wrong choice) costs no more than the bound. text is
// complete only when the result is Read.
BoundedFileRead readBoundedFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                std::string& text);

}  // namespace quillmap
