/*
 * Asks the user for folders through the prompter and normalizes the answer to end with a
 * separator. With check set, the output chooser lists the matching files, asks for consent and
 * deletes them last, so a refusal leaves the folder untouched.
 */
#include "learning/folder_choosers.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace quillmap {

namespace {

// Appending an empty component adds the separator: "out" becomes "out/", while "out/" has no
// filename and is returned unchanged.
std::filesystem::path withSeparator(const std::filesystem::path& folder) {
    return folder.has_filename() ? folder / "" : folder;
}

// The files (not folders) of folder whose names match "~*.bn".
std::vector<std::filesystem::path> tildeNetworkFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string extension = it->path().extension().string();
        // Setting bit 0x20 lowers ASCII letters and leaves the dot as it is, so ".BN" matches too.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(c | 0x20); });
        std::error_code kind;
        if (!it->is_directory(kind) && name.size() > 1 && name.front() == '~' &&
            extension == ".bn") {
            files.push_back(it->path());
        }
    }
    return files;
}

}  // namespace

std::filesystem::path chooseImportFolder(Prompter& prompter) {
    const std::filesystem::path folder = prompter.chooseFolder("Folder to Import Networks (*.bn)");
    return folder.empty() ? folder : withSeparator(folder);
}

std::filesystem::path chooseOutputFolder(Prompter& prompter, bool check) {
    const std::filesystem::path chosen = prompter.chooseFolder("Folder for Output");
    if (chosen.empty()) {
        return {};
    }
    const std::filesystem::path folder = withSeparator(chosen);
    if (!check) {
        return folder;
    }
    // Listed before the questions; the deletion below works from this same list.
    const std::vector<std::filesystem::path> existing = tildeNetworkFiles(folder);
    if (!existing.empty() &&
        prompter.ask(QuestionKind::YesNo,
                     "The directory has existing network files(~*.bn). Can the process overwrite "
                     "those existing files?") != Answer::Yes) {
        return {};
    }
    if (prompter.ask(QuestionKind::YesNo,
                     "The directory you selected is " + folder.string() +
                         " (permit overwrite).\nThe process willl start after you confirm the "
                         "selection.") != Answer::Yes) {
        return {};
    }
    // The error_code overload keeps remove from throwing, so a file that cannot be deleted does
    // not interrupt the loop.
    std::error_code error;
    for (const std::filesystem::path& file : existing) {
        std::filesystem::remove(file, error);
    }
    return folder;
}

}  // namespace quillmap
