/*
 * Turns the dialog text into a number and that number into a score range or a network count. The
 * parser accepts trailing text after a positive number but not after zero, and the value -1.0
 * passes from it to scoreRangeOf as the mark for the default range.
 */
#include "averaging/score_range.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quillmap {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<double> parseScoreRangeValue(std::string_view text, ScoreRangeMode mode) {
    if (text == kDefaultRangeText) {
        return mode == ScoreRangeMode::Range ? std::optional<double>(-1.0) : std::nullopt;
    }
    // The leading number, as the C library's conversion reads it.
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start])) {
        ++start;
    }
    std::string_view rest = text.substr(start);
    // std::from_chars takes no leading plus, so it is removed here; a minus right behind it is
    // then refused below.
    const bool plus = !rest.empty() && rest.front() == '+';
    if (plus) {
        rest.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    const bool converted =
        result.ec != std::errc::invalid_argument && !(plus && !rest.empty() && rest.front() == '-');
    if (!converted) {
        value = 0.0;
    } else if (result.ec == std::errc::result_out_of_range) {
        // Too small a number reads as 0, too large one as the overflow value.
        const std::string_view number(rest.data(),
                                      static_cast<std::size_t>(result.ptr - rest.data()));
        const std::size_t exponent = number.find_first_of("eE");
        // So 1e-400 becomes 0 while 1e400 is refused.
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                          number[exponent + 1] == '-';
        if (!tiny) {
            return std::nullopt;
        }
        value = 0.0;
    }
    // Thus "12abc" gives 12, "0abc" and "abc" give nothing, and an empty text gives 0.
    const bool somethingAfter = converted ? result.ptr != rest.data() + rest.size() : !text.empty();
    if (std::isnan(value) || std::isinf(value) || value < 0.0 || (value == 0.0 && somethingAfter)) {
        return std::nullopt;
    }
    return value;
}

double scoreRangeOf(double value) {
    return value == -1.0 ? 2.0 : value;
}

std::size_t sampleCountOf(double value) {
    // Written as a negation so that NaN gives 0 too.
    if (!(value >= 0.0)) {
        return 0;
    }
    // Cut off before the cast, which is undefined for values too large for the type.
    if (value >= 1e18) {
        return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<std::size_t>(value);
}

}  // namespace quillmap
