/*
 * Checks that readBoundedFile accepts a file of exactly maxBytes, refuses one that is a single
 * byte longer, and tells an absent file apart from a large one.
 */
#include <gtest/gtest.h>

#include "common/bounded_file.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::TempDir;

TEST(ReadBoundedFile, ReadsUpToTheBoundAndNoFurther) {
    TempDir dir;
    // Past one read chunk, so that the bound is met between chunks.
    const std::string text(100'000, 'x');
    const auto path = dir.write("file.txt", text);
    const struct {
        std::uint64_t maxBytes;
        BoundedFileRead result;
    } cases[] = {
        {text.size(), BoundedFileRead::Read},
        {text.size() - 1, BoundedFileRead::TooLarge},
        {1000, BoundedFileRead::TooLarge},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.maxBytes);
        // Old text in the buffer shows that a successful read replaces it and does not append.
        std::string read = "earlier";
        EXPECT_EQ(readBoundedFile(path, test.maxBytes, read), test.result);
        if (test.result == BoundedFileRead::Read) {
            EXPECT_EQ(read, text);
        } else {
            // After TooLarge the content is left open; the test holds the buffer to the bound
            // alone.
            EXPECT_LE(read.size(), test.maxBytes);
        }
    }
    std::string read;
    EXPECT_EQ(readBoundedFile(dir.path() / "absent.txt", 10, read), BoundedFileRead::CannotOpen);
}

}  // namespace
}  // namespace quillmap
