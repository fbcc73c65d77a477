/*
 * Turns the text of a folder box into a folder that exists, or into a message. The checks go from
 * the form of the text to the drive and then to the file system, and nothing is created before the
 * user has agreed. Errors leave through one lambda that reports and returns nothing; a "no" to the
 * question returns nothing without a message.
 */
#include "ui/dialogs/folder_acceptance.h"

#include <algorithm>
#include <system_error>

namespace quillmap {

namespace {

constexpr const char* kNotAFolder = "\nThis is not a valid folder.";
constexpr const char* kInvalidDrive = "\nThe drive is invalid.";
constexpr const char* kFileNotFolder = "\nThis is a file not a directory.";
constexpr const char* kCreateQuestion = "\nThis folder does not exist.\n\nDo you want to create it?";

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// A network path (two leading backslashes) names a folder only with a server and a share, and
// only where the platform has such paths.
bool isValidNetworkPath(const std::string& text) {
#ifdef _WIN32
    return std::count(text.begin() + 2, text.end(), '\\') >= 2;
#else
    (void)text;
    return false;
#endif
}

std::string creationFailure(DriveKind kind) {
    switch (kind) {
        case DriveKind::Removable:
            return "You cannot create this folder.\nThe medium may be write-protected.";
        case DriveKind::Remote:
            return "You do not have permission to create\nthis folder on the network.";
        case DriveKind::CdRom:
            return "You cannot create this folder\nas the CD ROM medium is read-only.";
        default:
            return "You do not have permission\nto create this folder.";
    }
}

}  // namespace

std::filesystem::path asFolder(const std::filesystem::path& path) {
    // "a/b" has the file name "b" and becomes "a/b/"; "a/b/" has an empty one and stays as it is,
    // so calling this twice adds nothing.
    return path.has_filename() ? path / "" : path;
}

std::optional<std::filesystem::path> acceptFolder(const std::string& typed,
                                                  const std::filesystem::path& currentFolder,
                                                  Prompter& prompter, const DriveKinds& drives) {
    // Messages quote the text as typed, before any trimming below.
    const std::string shown = typed.empty() ? currentFolder.string() : typed;
    const auto refuse = [&](const std::string& why) -> std::optional<std::filesystem::path> {
        prompter.message(Severity::Error, shown + why);
        return std::nullopt;
    };
    // Must come before the trimming: two lone backslashes would shrink to one and no longer look
    // like a network path.
    if (typed == "\\\\") {
        return refuse(kNotAFolder);
    }
    std::string text = typed;
    // The size limit keeps a lone root: "/" stays "/", while "maps//" becomes "maps".
    while (text.size() > 1 && isSeparator(text.back())) {
        text.pop_back();
    }
    if (text.starts_with("\\\\") && !isValidNetworkPath(text)) {
        return refuse(kNotAFolder);
    }
    std::filesystem::path folder = currentFolder;
    if (!text.empty()) {
        const std::filesystem::path typedPath(text);
        folder = typedPath.is_absolute() ? typedPath : currentFolder / typedPath;
    }
    // Resolves dots by text alone: "../b" typed in "/home/a/" gives "/home/b".
    folder = folder.lexically_normal();

    const DriveKind drive = drives.kindOf(folder);
    if (drive == DriveKind::Unknown || drive == DriveKind::Absent) {
        return refuse(kInvalidDrive);
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) {
        return asFolder(folder);
    }
    if (std::filesystem::exists(status)) {
        return refuse(kFileNotFolder);
    }
    if (prompter.ask(QuestionKind::YesNo, shown + kCreateQuestion) != Answer::Yes) {
        return std::nullopt;
    }
    // The return value is also false when nothing new had to be made, so the folder itself is
    // looked at again.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return refuse("\n" + creationFailure(drive));
    }
    return asFolder(folder);
}

}  // namespace quillmap
