#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/prompter.h"
#include "model/bayes_net.h"

namespace quillmap {

// The files the averaged-network commands ask for, with their titles, filters and questions,
// and the folder helpers they share. Every chooser returns an empty path when the user cancels.
// The import and output folder choosers live in learning/folder_choosers.h; the desktop takes
// them from there.

// An output folder named on a command line: when it holds "~*.bn" files, the user is asked
// whether they may be overwritten, and on consent they are deleted. False leaves the folder
// untouched.
bool confirmOutputFolder(Prompter& prompter, const std::filesystem::path& folder);

// A text file to open under title; empty unless its extension is "txt" or "TXT".
std::filesystem::path chooseTextFile(Prompter& prompter, const std::string& title);

// "Import another average network": an existing ".matrix" file.
std::filesystem::path chooseAverageNetworkFile(Prompter& prompter);

// "Save top scored networks as an averaged network": the ".matrix" file to write.
std::filesystem::path chooseMatrixSaveFile(Prompter& prompter);

// Loads and binds a data file to a network without data. On failure the network has no data
// and, with report, the user is told ("Failed on opening database.\n", or the text of a value
// that does not discretize).
bool loadDataFile(BayesNet& network, const std::filesystem::path& path, Prompter& prompter,
                  bool report = true);

// A data file chosen with chooseTextFile("Open Database File") and loaded; false when the user
// cancels or loading fails.
bool loadReferenceData(BayesNet& network, Prompter& prompter);

// The regular files of folder whose names begin with prefix and end with extension (letters
// compared without case, as the folder patterns "*.bn" and "~change*.bn" match), in name order.
std::vector<std::filesystem::path> listFiles(const std::filesystem::path& folder,
                                             std::string_view prefix, std::string_view extension);

// A folder as the messages show it: its path ending with a separator.
std::string folderText(const std::filesystem::path& folder);

}  // namespace quillmap
