/*
 * Tells what kind of drive a path lies on by asking Linux for the file system under it. The path
 * need not exist: the nearest existing folder above it is examined instead. The file-system type
 * decides first, and the mount location only for types not listed here.
 */
#include "ui/dialogs/drive_kinds.h"

#include <sys/statfs.h>

#include <string>
#include <system_error>

namespace quillmap {

namespace {

// File-system magic numbers of statfs (linux/magic.h).
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kCoda = 0x73757245;
constexpr unsigned long kAfs = 0x5346414F;
constexpr unsigned long kNinePee = 0x01021997;
constexpr unsigned long kIso9660 = 0x9660;
constexpr unsigned long kUdf = 0x15013346;

std::filesystem::path nearestExisting(const std::filesystem::path& path) {
    std::filesystem::path probe = std::filesystem::absolute(path);
    std::error_code error;
    // A failed check counts as not existing, so the climb goes on; it ends at the root, which has
    // no relative part left.
    while (!std::filesystem::exists(probe, error) && probe.has_relative_path()) {
        probe = probe.parent_path();
    }
    return probe;
}

bool below(const std::filesystem::path& path, const std::string& prefix) {
    return path.string().starts_with(prefix);
}

class SystemDriveKinds : public DriveKinds {
  public:
    DriveKind kindOf(const std::filesystem::path& path) const override {
        std::filesystem::path existing;
        try {
            existing = nearestExisting(path);
        } catch (const std::filesystem::filesystem_error&) {
            return DriveKind::Unknown;
        }
        struct statfs info {};
        if (::statfs(existing.c_str(), &info) != 0) {
            return DriveKind::Unknown;
        }
        // Compares the low 32 bits only, so that a sign-extended f_type still matches constants
        // such as kCifs.
        switch (static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul) {
            case kNfs:
            case kSmb:
            case kCifs:
            case kSmb2:
            case kCoda:
            case kAfs:
            case kNinePee:
                return DriveKind::Remote;
            case kIso9660:
            case kUdf:
                return DriveKind::CdRom;
            default:
                break;
        }
        // The closing slash keeps out /media itself and names like /mediafiles. A new file
        // /media/stick/a.txt is judged by /media/stick and is Removable.
        if (below(existing, "/media/") || below(existing, "/run/media/")) {
            return DriveKind::Removable;
        }
        return DriveKind::Fixed;
    }
};

}  // namespace

const DriveKinds& systemDriveKinds() {
    // Created on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const SystemDriveKinds kinds;
    return kinds;
}

}  // namespace quillmap
