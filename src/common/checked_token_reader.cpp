/*
 * Turns the true-or-false reads of TokenReader into values or a thrown UserError. Failures all end
 * in fail(), and flag() and count() get their number through unsignedValue(), so a malformed
 * number is reported before their own tests run.
 */
#include "common/checked_token_reader.h"

#include "common/user_error.h"

namespace quillmap {

std::uint32_t CheckedTokenReader::unsignedValue(const char* what) {
    std::uint32_t value = 0;
    if (!in_.readUnsigned(value)) {
        fail(std::string("expected ") + what);
    }
    return value;
}

std::int32_t CheckedTokenReader::intValue(const char* what) {
    std::int32_t value = 0;
    if (!in_.readInt(value)) {
        fail(std::string("expected ") + what);
    }
    return value;
}

double CheckedTokenReader::doubleValue(const char* what) {
    double value = 0.0;
    if (!in_.readDouble(value)) {
        fail(std::string("expected ") + what);
    }
    return value;
}

// The view points into the reader's text and is not a copy of it.
std::string_view CheckedTokenReader::token(const char* what) {
    std::string_view value;
    if (!in_.next(value)) {
        fail(std::string("expected ") + what);
    }
    return value;
}

bool CheckedTokenReader::flag(const char* what) {
    const std::uint32_t value = unsignedValue(what);
    if (value > 1) {
        fail(std::string(what) + " is not 0 or 1");
    }
    return value == 1;
}

std::uint32_t CheckedTokenReader::count(const char* what, std::uint64_t tokensPerItem) {
    const std::uint32_t value = unsignedValue(what);
    // The product is taken in 64 bits. With 9 bytes remaining, holds() allows (9 + 1) / 2 = 5
    // tokens, so a count of 3 at two tokens each is refused.
    if (!holds(std::uint64_t{value} * tokensPerItem)) {
        fail(std::string("the ") + what + " is larger than the file");
    }
    return value;
}

void CheckedTokenReader::fail(const std::string& problem) const {
    throw UserError(problem_ == Problem::Appended ? message_ + problem : message_);
}

}  // namespace quillmap
