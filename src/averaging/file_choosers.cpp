/*
 * Asks the user for files through a Prompter, loads data files into a network and lists folders by
 * name pattern. The choosers return the picked path or an empty one, which callers such as
 * loadReferenceData test before going on. listFiles supplies the files that confirmOutputFolder
 * asks about and deletes. Filesystem errors in listing and deleting are taken as error codes
 * rather than exceptions, while a UserError from loading becomes a message and a false result.
 */
#include "averaging/file_choosers.h"

#include <algorithm>
#include <system_error>

#include "common/user_error.h"
#include "model/data_binding.h"

namespace quillmap {

namespace {

constexpr const char* kOverwriteQuestion =
    "The directory has existing network files(~*.bn). Can the process overwrite those existing "
    "files?";
constexpr const char* kDataFailed = "Failed on opening database.\n";

// Maps only the ASCII capitals, whatever the locale; other bytes come back unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

}  // namespace

// The list is taken before the question and the same list is deleted, so a file created meanwhile
// is left alone. With no matching files there is no question and the result is true.
bool confirmOutputFolder(Prompter& prompter, const std::filesystem::path& folder) {
    const std::vector<std::filesystem::path> old = listFiles(folder, "~", ".bn");
    if (!old.empty() && prompter.ask(QuestionKind::YesNo, kOverwriteQuestion) != Answer::Yes) {
        return false;
    }
    for (const std::filesystem::path& file : old) {
        std::error_code ignored;
        // The error-code overload does not throw when a deletion fails, so the loop goes on to the
        // remaining files.
        std::filesystem::remove(file, ignored);
    }
    return true;
}

std::filesystem::path chooseTextFile(Prompter& prompter, const std::string& title) {
    std::filesystem::path path =
        prompter.chooseExistingFile(title, {{"Text Files(*.txt)", "*.txt"}});
    const std::filesystem::path extension = path.extension();
    // A cancelled choice has an empty path and so an empty extension, and leaves here too. Mixed
    // case such as ".Txt" is refused.
    if (extension != ".txt" && extension != ".TXT") {
        return {};
    }
    return path;
}

std::filesystem::path chooseAverageNetworkFile(Prompter& prompter) {
    return prompter.chooseExistingFile(
        "", {{"Existing  Average Networks(*.matrix)", "*.matrix"}, {"All Files (*.*)", "*.*"}});
}

std::filesystem::path chooseMatrixSaveFile(Prompter& prompter) {
    std::filesystem::path path = prompter.chooseSaveFile(
        "", {{"Averaged Network(*.matrix)", "*.matrix"}, {"All Files (*.*)", "*.*"}}, "");
    // "net" becomes "net.matrix" while "net.dat" is kept. The empty test comes first so that a
    // cancelled choice stays empty instead of turning into ".matrix".
    if (!path.empty() && !path.has_extension()) {
        path += ".matrix";
    }
    return path;
}

// Loading can fail in two ways: a UserError is reported with its own text, a plain false with the
// general message. Other exceptions pass to the caller.
bool loadDataFile(BayesNet& network, const std::filesystem::path& path, Prompter& prompter,
                  bool report) {
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        // extension() includes the leading dot; loadData is given "txt" rather than ".txt".
        extension.erase(0, 1);
    }
    bool loaded = false;
    try {
        loaded = loadData(network, path, extension, prompter);
    } catch (const UserError& error) {
        if (report) {
            prompter.message(Severity::Error, error.what());
        }
        return false;
    }
    if (!loaded) {
        // A table that could not be rebuilt leaves the data bound: take it off again.
        if (network.dataState == DataState::Loaded) {
            purgeData(network);
        }
        if (report) {
            prompter.message(Severity::Error, kDataFailed);
        }
    }
    return loaded;
}

bool loadReferenceData(BayesNet& network, Prompter& prompter) {
    const std::filesystem::path path = chooseTextFile(prompter, "Open Database File");
    // Cancelling returns false without a message; a failed load is reported, since report defaults
    // to true.
    return !path.empty() && loadDataFile(network, path, prompter);
}

std::vector<std::filesystem::path> listFiles(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view extension) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that cannot be opened gives an empty list, and an error partway ends the loop with
    // the files found so far.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        // The length test keeps both substr calls in range and stops prefix and extension from
        // sharing characters: "~" with ".bn" needs at least four, so "~.bn" is the shortest match.
        if (name.size() >= prefix.size() + extension.size() &&
            equalNoCase(std::string_view(name).substr(0, prefix.size()), prefix) &&
            equalNoCase(std::string_view(name).substr(name.size() - extension.size()), extension)) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no specified order. The names are compared as text, so "~10.bn"
    // comes before "~2.bn".
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    return files;
}

std::string folderText(const std::filesystem::path& folder) {
    std::string text = folder.string();
    // The empty test must come first, because back() on an empty string is undefined; an empty
    // folder gives just the separator.
    if (text.empty() || text.back() != std::filesystem::path::preferred_separator) {
        text += std::filesystem::path::preferred_separator;
    }
    return text;
}

}  // namespace quillmap
