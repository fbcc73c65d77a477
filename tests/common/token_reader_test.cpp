/*
 * Checks that TokenReader splits text at white space and converts tokens strictly. The reads share
 * one position in the text, so the order of calls in a test has to follow the order of its tokens.
 */
#include <gtest/gtest.h>

#include "common/token_reader.h"

namespace quillmap {
namespace {

TEST(TokenReader, ReadsNumbersAndNamesAcrossWhiteSpace) {
    TokenReader reader(" 12\t-3 \r\n 0.25 NAME\n4294967295");
    std::uint32_t u = 0;
    std::int32_t i = 0;
    double d = 0;
    std::string_view name;
    ASSERT_TRUE(reader.readUnsigned(u));
    EXPECT_EQ(u, 12u);
    ASSERT_TRUE(reader.readInt(i));
    EXPECT_EQ(i, -3);
    ASSERT_TRUE(reader.readDouble(d));
    EXPECT_EQ(d, 0.25);
    ASSERT_TRUE(reader.next(name));
    EXPECT_EQ(name, "NAME");
    ASSERT_TRUE(reader.readUnsigned(u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(reader.atEnd());
    // At the end of the text a read fails instead of giving a default number.
    EXPECT_FALSE(reader.readUnsigned(u));
}

TEST(TokenReader, RejectsMalformedNumbers) {
    // 4294967296 is one above the largest 32-bit unsigned value, so it must be refused and not
    // wrap to 0.
    for (const char* text : {"-1", "12abc", "4294967296", "x", "+", ""}) {
        TokenReader reader(text);
        std::uint32_t u = 0;
        EXPECT_FALSE(reader.readUnsigned(u)) << text;
    }
    for (const char* text : {"1.5.2", "e5", "--1", "1e999"}) {
        TokenReader reader(text);
        double d = 0;
        EXPECT_FALSE(reader.readDouble(d)) << text;
    }
    TokenReader reader("+1.5e3");
    double d = 0;
    EXPECT_TRUE(reader.readDouble(d));
    EXPECT_EQ(d, 1500.0);
}

// The look-ahead leaves the next token in place: after 1 the line ends, yet the following read
// still gets 2. After 2 the answer is false because 3 stands on the same line.
TEST(TokenReader, LineEndLookAheadAcceptsCarriageReturn) {
    TokenReader reader("1\n2 3\r\n4 5");
    std::uint32_t u = 0;
    ASSERT_TRUE(reader.readUnsigned(u));
    EXPECT_TRUE(reader.atLineEnd());
    ASSERT_TRUE(reader.readUnsigned(u));
    EXPECT_FALSE(reader.atLineEnd());
    ASSERT_TRUE(reader.readUnsigned(u));
    EXPECT_TRUE(reader.atLineEnd());
    ASSERT_TRUE(reader.readUnsigned(u));
    ASSERT_TRUE(reader.readUnsigned(u));
    EXPECT_TRUE(reader.atLineEnd());  // the text ends here
}

}  // namespace
}  // namespace quillmap
