/*
 * Loads a whole file into memory behind a size limit and a control-byte check, and cuts text into
 * lines and lines into tab-separated fields. The cursor and the splitter hand out views and copy
 * no characters, so the text must outlive the lines and fields taken from it.
 */
#include "clusters/cluster_text.h"

#include <fstream>
#include <system_error>

#include "common/user_error.h"

namespace quillmap {

std::string readClusterText(const std::filesystem::path& path, const std::string& what) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        throw UserError(what + " can not be read: " + path.string());
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory; exactly 256 MiB
    // still passes.
    if (size > kMaxClusterFileBytes) {
        throw UserError(what + " is too large: " + path.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw UserError(what + " can not be read: " + path.string());
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that grew or shrank while being read is taken as far as it was read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    requireText(text, what);
    return text;
}

void requireText(std::string_view text, const std::string& what) {
    for (const char c : text) {
        // Without the cast, a signed char from 0x80 up would be negative, fall below 0x20 and get
        // UTF-8 text refused.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F) {
            throw UserError(what + " is not a text file");
        }
    }
}

bool LineCursor::next(std::string_view& line) {
    if (position_ >= text_.size()) {
        return false;
    }
    std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) {
        end = text_.size();
    }
    line = text_.substr(position_, end - position_);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // For a last line without a line feed this goes one past the size, which the test at the top
    // takes as the end. "a\n" gives one line, with no empty one after it.
    position_ = end + 1;
    ++lineNumber_;
    return true;
}

void splitTabs(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // "a\t\tb" gives "a", "" and "b"; an empty line gives one empty field.
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

}  // namespace quillmap
