/*
 * Cuts a text into tokens at white space while position_ moves forward only. The numeric reads
 * take their token through next(), so a malformed one is consumed even though the read returns
 * false. atEnd() also moves, skipping line ends, so a caller who needs atLineEnd() must ask it
 * first.
 */
#include "common/token_reader.h"

#include <charconv>

namespace quillmap {

bool isTokenSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

namespace {

template <typename Integer>
bool parseInteger(std::string_view token, Integer& value) {
    // from_chars accepts no leading plus, so it is removed here: "+5" reads as 5.
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
    }
    if (token.empty()) {
        return false;
    }
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be used up: "12x" stops at the x and is refused, as is a number too
    // large for the type.
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

}  // namespace

bool TokenReader::next(std::string_view& token) {
    while (position_ < text_.size() && isTokenSeparator(text_[position_])) {
        ++position_;
    }
    if (position_ >= text_.size()) {
        return false;
    }
    const std::size_t start = position_;
    while (position_ < text_.size() && !isTokenSeparator(text_[position_])) {
        ++position_;
    }
    token = text_.substr(start, position_ - start);
    return true;
}

bool TokenReader::readUnsigned(std::uint32_t& value) {
    std::string_view token;
    return next(token) && parseInteger(token, value);
}

bool TokenReader::readInt(std::int32_t& value) {
    std::string_view token;
    return next(token) && parseInteger(token, value);
}

bool TokenReader::readDouble(double& value) {
    std::string_view token;
    if (!next(token)) {
        return false;
    }
    // front() needs no emptiness test, since next() only returns tokens of at least one character;
    // a lone "+" is caught below.
    if (token.front() == '+') {
        token.remove_prefix(1);
    }
    if (token.empty()) {
        return false;
    }
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

// Looks only at the current character, so a blank before the line break gives false.
bool TokenReader::atLineEnd() const {
    if (position_ >= text_.size()) {
        return true;
    }
    const char c = text_[position_];
    if (c == '\n') {
        return true;
    }
    // A carriage return counts only before a line feed or at the end of the text.
    return c == '\r' && (position_ + 1 >= text_.size() || text_[position_ + 1] == '\n');
}

bool TokenReader::atEnd() {
    while (position_ < text_.size() && isTokenSeparator(text_[position_])) {
        ++position_;
    }
    return position_ >= text_.size();
}

}  // namespace quillmap
