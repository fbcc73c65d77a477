/*
 * Folds a list of files into one 64-bit number. Each file is hashed separately while its bytes are
 * counted, then its length and hash are mixed into the running result, so file order matters.
 */
#include "distributed/input_checksum.h"

#include <array>
#include <fstream>

namespace quillmap {

namespace {

constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

void mix(std::uint64_t& hash, const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // Without the unsigned cast, a byte above 127 could sign-extend and flip the upper bits.
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * kPrime;
    }
}

void mixNumber(std::uint64_t& hash, std::uint64_t value) {
    std::array<char, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Shifting takes the low byte first whatever the host's byte order, so different machines
        // agree.
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    mix(hash, bytes.data(), bytes.size());
}

}  // namespace

std::optional<std::uint64_t> inputChecksum(const std::vector<std::filesystem::path>& files) {
    std::uint64_t hash = kOffsetBasis;
    std::array<char, 1 << 16> buffer{};
    for (const std::filesystem::path& file : files) {
        if (file.empty()) {
            mixNumber(hash, UINT64_MAX);
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::uint64_t length = 0;
        std::uint64_t content = kOffsetBasis;
        // The last, short read fails but still delivers bytes; the gcount test keeps that tail.
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            mix(content, buffer.data(), got);
            length += got;
        }
        if (in.bad()) {
            return std::nullopt;
        }
        mixNumber(hash, length);
        mixNumber(hash, content);
    }
    return hash;
}

}  // namespace quillmap
