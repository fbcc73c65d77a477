/*
 * Reads a file in binary chunks, testing the bound before each append, so text never holds more
 * than maxBytes.
 */
#include "common/bounded_file.h"

#include <fstream>

namespace quillmap {

BoundedFileRead readBoundedFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                std::string& text) {
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return BoundedFileRead::CannotOpen;
    }
    constexpr std::size_t kChunk = 64 * 1024;
    std::string chunk(kChunk, '\0');
    // The last, short read fails yet still delivers bytes, which gcount() reveals; without that
    // test the file's tail would be lost.
    while (in.read(chunk.data(), kChunk) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        if (text.size() + got > maxBytes) {
            return BoundedFileRead::TooLarge;
        }
        text.append(chunk.data(), got);
    }
    return in.bad() ? BoundedFileRead::Failed : BoundedFileRead::Read;
}

}  // namespace quillmap
