#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/token_reader.h"

namespace quillmap {

// Token reads for a file taken as untrusted: a token that is missing or malformed, or a count
// larger than the rest of the text could hold, throws UserError at once, so a reader states
// only what it expects. Each read names what it expects ("a node name"); a format with detailed
// messages appends the problem to its message, one with a single message does not.
class CheckedTokenReader {
  public:
    enum class Problem { Omitted, Appended };

    // message is the whole error text (Omitted) or its start (Appended).
    CheckedTokenReader(TokenReader& in, std::string message, Problem problem)
        : in_(in), message_(std::move(message)), problem_(problem) {}

    // Each fails with "expected " + what.
    std::uint32_t unsignedValue(const char* what);
    std::int32_t intValue(const char* what);
    double doubleValue(const char* what);
    std::string_view token(const char* what);

    // 0 or 1; anything else fails with what + " is not 0 or 1".
    bool flag(const char* what);

    // A count of items that each take at least tokensPerItem tokens: one larger than the text
    // can hold fails ("the " + what + " is larger than the file") before anything is sized by it.
    std::uint32_t count(const char* what, std::uint64_t tokensPerItem = 1);

    // Whether n more tokens can follow: each takes a byte and a separator.
    bool holds(std::uint64_t n) const { return n <= (in_.remaining() + 1) / 2; }

    bool atLineEnd() const { return in_.atLineEnd(); }

    [[noreturn]] void fail(const std::string& problem) const;

    // The plain reader, for parts that read their own tokens (a table's cells).
    TokenReader& tokens() { return in_; }

  private:
    TokenReader& in_;
    std::string message_;
    Problem problem_;
};

}  // namespace quillmap
