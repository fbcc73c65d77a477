#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap {

// Reading the text files that other programs and people hand to the cluster commands. Every
// one is treated as untrusted: a file that is too large or holds binary bytes is refused with
// a UserError naming it, before anything is parsed.

// Larger cluster files are refused: real ones stay far below this.
inline constexpr std::uint64_t kMaxClusterFileBytes = std::uint64_t{256} << 20;

// The whole file; throws UserError (what + " can not be read", "... is too large", "... is
// not a text file").
std::string readClusterText(const std::filesystem::path& path, const std::string& what);

// Throws UserError(what + " is not a text file") when text holds a control byte other than
// tab, carriage return and line feed.
void requireText(std::string_view text, const std::string& what);

// The lines of a text, each without its line feed and a carriage return before it.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    // The next line; false at the end of the text.
    bool next(std::string_view& line);
    // Number of the line last returned, from 1.
    std::uint64_t lineNumber() const { return lineNumber_; }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::uint64_t lineNumber_ = 0;
};

// Splits a line at tabs into fields (the text after the last tab is a field too).
void splitTabs(std::string_view line, std::vector<std::string_view>& fields);

}  // namespace quillmap
