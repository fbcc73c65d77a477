#pragma once

#include <filesystem>

namespace quillmap {

// The kind of storage a folder lies on, as far as the folder chooser's messages care.
enum class DriveKind { Unknown, Absent, Fixed, Removable, Remote, CdRom };

// Tells which kind of drive holds a path. A port, so that tests can name any kind.
class DriveKinds {
  public:
    virtual ~DriveKinds() = default;
    virtual DriveKind kindOf(const std::filesystem::path& path) const = 0;
};

// The system's drives: on POSIX systems the file system that holds the nearest existing
// folder of the path decides (network file systems are remote, ISO 9660 and UDF are CD-ROMs,
// anything mounted below /media or /run/media is removable); Unknown when it cannot be asked.
const DriveKinds& systemDriveKinds();

}  // namespace quillmap
