/*
 * Checks the text helpers: trimming, strict number parsing, printf-like formatting and ASCII
 * upper-casing.
 */
#include <gtest/gtest.h>

#include "common/number_format.h"
#include "common/text.h"

namespace quillmap {
namespace {

TEST(TrimText, RemovesControlPunctuationAndHighBytesButKeepsRightParenthesis) {
    EXPECT_EQ(trimText("  (up)\r"), "up)");
    EXPECT_EQ(trimText("\t\"gene!#\" "), "gene");
    // The literal is split because a hex escape takes in all hex digits that follow: "\xffabc"
    // would be read as one oversized escape.
    EXPECT_EQ(trimText("\x80\xff"
                       "abc"
                       "\xc3\xa9"),
              "abc");
    EXPECT_EQ(trimText("a b"), "a b");
    EXPECT_EQ(trimText("  \t\r\n"), "");
    EXPECT_EQ(trimText(""), "");
    EXPECT_EQ(trimText(")"), ")");
}

TEST(ParseWholeDouble, FollowsStrtodAndRejectsTrailingCharacters) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Empty text counts as a valid 0, but blanks alone do not. A failed parse still stores what
    // strtod would give, so "2.5x" yields false and 2.5.
    const Case cases[] = {
        {"1.5", true, 1.5}, {" -1", true, -1.0},   {"", true, 0.0},
        {"1 ", false, 1.0}, {"1e3", true, 1000.0}, {"abc", false, 0.0},
        {"+2", true, 2.0},  {"2.5x", false, 2.5},  {"   ", false, 0.0},
    };
    for (const Case& c : cases) {
        // The odd start value shows that the output is written on failure too: "abc" must leave 0,
        // not -99.
        double value = -99;
        EXPECT_EQ(parseWholeDouble(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    // At 201 characters, this shows that long input is not cut off: losing the last digit would
    // give 0.
    const std::string longText = std::string(200, '0') + "1";
    double value = 0;
    EXPECT_TRUE(parseWholeDouble(longText, value));
    EXPECT_EQ(value, 1.0);
}

TEST(FormatGeneral, MatchesPrintfGeneralNotation) {
    EXPECT_EQ(formatGeneral(0.123456789), "0.123457");
    EXPECT_EQ(formatGeneral(-1.0), "-1");
    EXPECT_EQ(formatGeneral(1e-7), "1e-07");
    EXPECT_EQ(formatGeneral(0.5), "0.5");
    EXPECT_EQ(formatGeneral(1234567.0), "1.23457e+06");
    EXPECT_EQ(formatGeneral(-1.7976931348623157e308, 30), "-1.79769313486231570814527423732e+308");
    EXPECT_EQ(formatGeneral(0.1, 30), "0.100000000000000005551115123126");
}

TEST(ToUpperAscii, ChangesOnlyLetters) {
    EXPECT_EQ(toUpperAscii("Gene1-x_\xe9"), "GENE1-X_\xe9");
}

}  // namespace
}  // namespace quillmap
