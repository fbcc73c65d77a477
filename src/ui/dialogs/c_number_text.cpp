/*
 * Converts between doubles and text through to_chars and from_chars, which ignore the locale. Both
 * readers first step over the same blanks and one optional sign, so startsWithNumber can tell a
 * typed zero from text that atofText merely turns into 0. They must keep accepting the same
 * beginnings.
 */
#include "ui/dialogs/c_number_text.h"

#include <charconv>
#include <cmath>

namespace quillmap {

std::string formatFixed(double value) {
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    // The largest double has 309 digits before the point; with a sign, the point and 6 decimals
    // that makes 317 characters, so the conversion fits and its error code needs no test.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

bool startsWithNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string_view rest = text.substr(at);
    if (!rest.empty() && isDigit(rest.front())) {
        return true;
    }
    // A lone point is no number, and the size test keeps rest[1] inside the text.
    if (rest.size() > 1 && rest[0] == '.' && isDigit(rest[1])) {
        return true;
    }
    const auto startsWithWord = [&rest](std::string_view word) {
        if (rest.size() < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            // Setting bit 0x20 turns capitals into small letters, so "INF" and "Nan" match too.
            if ((rest[i] | 0x20) != word[i]) {
                return false;
            }
        }
        return true;
    };
    return startsWithWord("inf") || startsWithWord("nan");
}

double atofText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::string_view rest = text.substr(at);
    // from_chars takes no sign of its own here (it was taken above) and no "0x" prefix.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') {
        return 0.0;
    }
    double value = 0.0;
    std::chars_format format = std::chars_format::general;
    std::string_view digits = rest;
    // The prefix is cut off because from_chars expects bare hex digits: "0x1A" is read as "1A" and
    // gives 26.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        format = std::chars_format::hex;
        digits = rest.substr(2);
    }
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
    if (result.ec == std::errc::result_out_of_range) {
        // strtod gives HUGE_VAL on overflow and 0 (or the denormal) on underflow.
        const bool tiny = digits.find("e-") != std::string_view::npos ||
                          digits.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (result.ec != std::errc()) {
        // "0x" with no hex digits after it is the number 0.
        return 0.0;
    }
    // The sign goes on last, so "-0" gives negative zero.
    return negative ? -value : value;
}

}  // namespace quillmap
