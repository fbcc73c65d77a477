#pragma once

#include <cstdint>
#include <string_view>

namespace quillmap {

// The white space that separates tokens.
bool isTokenSeparator(char c);

// Reads whitespace-separated tokens from text held in memory, as formatted stream input does,
// but never past the end and never into an absurd allocation. Every read reports failure by its
// result, so a reader of an untrusted file can turn any malformed token into its own message.
class TokenReader {
  public:
    explicit TokenReader(std::string_view text) : text_(text) {}

    // The next token, white space skipped; false at the end of the text.
    bool next(std::string_view& token);

    // A token that is entirely one number of the kind asked for.
    bool readUnsigned(std::uint32_t& value);
    bool readInt(std::int32_t& value);
    bool readDouble(double& value);

    // Looks at the next character without skipping white space: true when it ends a line
    // (a line feed, or a carriage return before one) or when the text has ended.
    bool atLineEnd() const;

    // Skips white space; true when nothing but white space remains.
    bool atEnd();

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return text_.size() - position_; }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace quillmap
