#pragma once

#include <string>
#include <string_view>

namespace quillmap {

// Removes from both ends every byte below 0x29 or above 0x7F. Names, states and data values
// are trimmed this way, so blanks, tabs, line ends, the punctuation 0x21..0x28 and non-ASCII
// bytes go while ')' and everything above it stay. Inner bytes are never touched.
std::string_view trimView(std::string_view text);
std::string trimText(std::string_view text);

// ASCII upper case; other bytes are kept as they are.
std::string toUpperAscii(std::string_view text);

bool containsBlank(std::string_view text);

// Converts a whole text as the C library's strtod does (leading white space skipped).
// Returns false when characters remain after the number. An empty text converts to 0.
bool parseWholeDouble(std::string_view text, double& value);

}  // namespace quillmap
