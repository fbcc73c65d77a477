#include "common/atomic_file.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace quillmap {

namespace {

// A name no other writer picks: a per-process random start and a counter.
std::string uniqueSuffix() {
    static const std::uint64_t start = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t value = start + counter.fetch_add(1, std::memory_order_relaxed);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix(16, '0');
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        suffix[i] = kHex[(value >> (4 * i)) & 0xF];
    }
    return suffix;
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& target,
                         const std::function<void(std::ostream&)>& write) {
    if (!target.has_filename()) {
        return false;
    }
    const std::filesystem::path folder = target.parent_path();
    std::error_code error;
    std::filesystem::path temporary;
    std::ofstream out;
    // The temporary file sits beside the target, so that the rename stays within one file
    // system, and its name ends in neither the target's extension nor any other one we read.
    for (int attempt = 0; attempt < 8 && !out.is_open(); ++attempt) {
        temporary = folder / (target.filename().string() + ".tmp-" + uniqueSuffix());
        if (!std::filesystem::exists(temporary, error) && !error) {
            out.open(temporary, std::ios::binary | std::ios::trunc);
        }
    }
    if (!out.is_open()) {
        return false;
    }
    try {
        write(out);
    } catch (...) {
        out.close();
        removeQuietly(temporary);
        throw;
    }
    out.flush();
    out.close();
    if (out.fail()) {
        removeQuietly(temporary);
        return false;
    }
    // A replaced file keeps its permissions.
    const std::filesystem::file_status existing = std::filesystem::status(target, error);
    if (!error && std::filesystem::is_regular_file(existing)) {
        std::filesystem::permissions(temporary, existing.permissions(), error);
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        removeQuietly(temporary);
        return false;
    }
    return true;
}

}  // namespace quillmap
