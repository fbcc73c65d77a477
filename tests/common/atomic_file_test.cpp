/*
 * Checks that writeFileAtomically either replaces the target as a whole or leaves it as it was.
 * Each test works in its own TempDir, passes a callback that fills the output stream, and reads
 * the result back with readFile. Listing the folder with namesIn at the end shows that no
 * temporary file stays behind beside the target.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/atomic_file.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
using testing::TempDir;

// Sorted because directory_iterator gives entries in no specified order, which would make
// comparisons with a fixed list unreliable.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, CreatesAndReplacesTheTarget) {
    TempDir dir;
    const auto target = dir.path() / "net.bn";
    ASSERT_TRUE(writeFileAtomically(target, [](std::ostream& out) { out << "first\n"; }));
    EXPECT_EQ(readFile(target), "first\n");
    ASSERT_TRUE(writeFileAtomically(target, [](std::ostream& out) { out << "second"; }));
    EXPECT_EQ(readFile(target), "second");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"net.bn"});
}

TEST(WriteFileAtomically, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const auto target = dir.write("net.bn", "previous");

    // An exception from the callback reaches the caller unchanged; it is not turned into a false
    // result.
    EXPECT_THROW(writeFileAtomically(target,
                                     [](std::ostream& out) {
                                         out << "partial";
                                         throw std::runtime_error("writer failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(readFile(target), "previous");

    // Here the callback returns normally, so the stream's failed state is the sole sign of trouble
    // and must give false.
    EXPECT_FALSE(writeFileAtomically(target, [](std::ostream& out) {
        out << "partial";
        out.setstate(std::ios::badbit);
    }));
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"net.bn"});
}

TEST(WriteFileAtomically, TargetThatCannotBeWritten) {
    TempDir dir;
    const auto write = [](std::ostream& out) { out << "text"; };
    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "net.bn", write));
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_FALSE(writeFileAtomically(dir.path() / "folder", write));
    // Appending an empty path leaves a trailing separator, so this target has no file name.
    EXPECT_FALSE(writeFileAtomically(dir.path() / "", write));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "folder"));
}

}  // namespace
}  // namespace quillmap
