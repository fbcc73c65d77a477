/*
 * Trims, upper-cases and converts text byte by byte, without regard to any character encoding.
 * trimView() returns a view into the caller's text, while trimText() copies it.
 */
#include "common/text.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace quillmap {

namespace {

// The parameter is unsigned because bytes above 0x7F would be negative in a signed char. With
// these bounds " (a)" trims to "a)".
bool isTrimmed(unsigned char byte) {
    return byte < 0x29 || byte > 0x7F;
}

}  // namespace

std::string_view trimView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    // Stopping at begin makes a text of nothing but trimmed bytes come out empty.
    while (end > begin && isTrimmed(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string trimText(std::string_view text) {
    return std::string(trimView(text));
}

std::string toUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool containsBlank(std::string_view text) {
    return text.find(' ') != std::string_view::npos;
}

namespace {

bool parseTerminated(const char* text, std::size_t length, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // Success means strtod stopped exactly at the end: "1.5 " returns false although value is
    // already 1.5. For an empty text the end equals the start, so it passes with 0.
    return end == text + length;
}

}  // namespace

bool parseWholeDouble(std::string_view text, double& value) {
    // strtod needs a terminated string; short texts (nearly all data values) use the stack.
    constexpr std::size_t kSmall = 64;
    // Strictly less, so that at least one zero of the buffer remains as the terminator.
    if (text.size() < kSmall) {
        std::array<char, kSmall> buffer{};
        std::memcpy(buffer.data(), text.data(), text.size());
        return parseTerminated(buffer.data(), text.size(), value);
    }
    const std::string copy(text);
    return parseTerminated(copy.c_str(), copy.size(), value);
}

}  // namespace quillmap
