/*
 * Checks the error texts that CheckedTokenReader builds when a token is missing, malformed or out
 * of range. The table pairs an input with a read and the expected problem, and failure turns the
 * UserError thrown by that read into a string. Each row runs twice, once with the problem appended
 * to the prefix and once with it left out.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/checked_token_reader.h"
#include "common/user_error.h"

namespace quillmap {
namespace {

using Problem = CheckedTokenReader::Problem;

// The message a read of text throws, or "" when it succeeds.
std::string failure(std::string_view text, Problem problem,
                    const std::function<void(CheckedTokenReader&)>& read) {
    TokenReader tokens(text);
    CheckedTokenReader in(tokens, "Bad file: ", problem);
    try {
        read(in);
    } catch (const UserError& error) {
        return error.what();
    }
    return "";
}

TEST(CheckedTokenReader, NamesTheProblemOnlyWhenAsked) {
    const auto count = [](CheckedTokenReader& in) { in.count("state count"); };
    // The second argument is the number of tokens per counted item. A count of 2 therefore needs
    // four more tokens: "2 a b c d" passes, while "2 a b c" has three and is refused.
    const auto pairs = [](CheckedTokenReader& in) { in.count("pair count", 2); };
    const auto flag = [](CheckedTokenReader& in) { in.flag("a node flag"); };
    const auto number = [](CheckedTokenReader& in) { in.doubleValue("a limit"); };
    const auto name = [](CheckedTokenReader& in) { in.token("a node name"); };
    const struct {
        const char* text;
        std::function<void(CheckedTokenReader&)> read;
        const char* problem;  // "" when the read succeeds
    } cases[] = {
        {"2 a b", count, ""},
        {"3 a b", count, "the state count is larger than the file"},
        {"2 a b c d", pairs, ""},
        {"2 a b c", pairs, "the pair count is larger than the file"},
        {"-1", count, "expected state count"},
        {"1", flag, ""},
        {"2", flag, "a node flag is not 0 or 1"},
        {"0.5e", number, "expected a limit"},
        {"  ", name, "expected a node name"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const std::string problem = test.problem;
        EXPECT_EQ(failure(test.text, Problem::Appended, test.read),
                  problem.empty() ? "" : "Bad file: " + problem);
        // Omitted hides the detail but still throws, so the message shrinks to the bare prefix.
        EXPECT_EQ(failure(test.text, Problem::Omitted, test.read),
                  problem.empty() ? "" : "Bad file: ");
    }
}

}  // namespace
}  // namespace quillmap
