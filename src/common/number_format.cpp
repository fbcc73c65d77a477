/*
 * Formats through std::to_chars, which ignores the locale; formatGeneral() only wraps
 * appendGeneral().
 */
#include "common/number_format.h"

#include <charconv>

namespace quillmap {

void appendGeneral(std::string& out, double value, int precision) {
    // Roomy enough for 30 digits plus sign, point, leading zeros and exponent.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    out.append(buffer, result.ptr);
}

std::string formatGeneral(double value, int precision) {
    std::string text;
    appendGeneral(text, value, precision);
    return text;
}

}  // namespace quillmap
