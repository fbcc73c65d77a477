#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmap::testing {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the quillmap binary with the arguments (no shell interpretation of them) in folder,
// standard input closed, and returns its exit status and output.
CommandResult runQuillmap(const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder);

std::filesystem::path examplesDir();

}  // namespace quillmap::testing
