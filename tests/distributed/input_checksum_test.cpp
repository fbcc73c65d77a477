/*
 * Checks that the input checksum follows the files' bytes and order but not the folder they lie
 * in, and that an AppendCapture diverts its own thread's appends into memory while it lives. Each
 * test works in its own temporary folder; the second reads the disk back to tell captured text
 * from written text.
 */
#include <gtest/gtest.h>

#include <thread>

#include "distributed/input_checksum.h"
#include "learning/progress_files.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
using testing::TempDir;

TEST(InputChecksum, SameBytesSameChecksumWhereverTheyLie) {
    TempDir dir;
    const auto net = dir.write("a/net.bn", "network bytes");
    const auto data = dir.write("a/data.txt", "node\tE1\nG1\t1\n");
    const auto netCopy = dir.write("b/net.bn", "network bytes");
    const auto dataCopy = dir.write("b/data.txt", "node\tE1\nG1\t1\n");
    const auto dataChanged = dir.write("c/data.txt", "node\tE1\nG1\t2\n");
    const auto empty = dir.write("c/empty.txt", "");

    const auto checksum = inputChecksum({net, data, ""});
    ASSERT_TRUE(checksum);
    EXPECT_EQ(inputChecksum({netCopy, dataCopy, ""}), checksum);
    EXPECT_NE(inputChecksum({net, dataChanged, ""}), checksum);
    // Order and file boundaries count; an absent file differs from an empty one.
    EXPECT_NE(inputChecksum({data, net, ""}), checksum);
    EXPECT_NE(inputChecksum({net, data, empty}), checksum);
    // A named file that is not there gives no checksum at all, rather than one over the files that
    // could be read.
    EXPECT_FALSE(inputChecksum({net, dir.path() / "missing.txt"}));
}

TEST(AppendCapture, KeepsTheAppendsOfItsThreadInsteadOfWriting) {
    TempDir dir;
    const auto file = dir.path() / "~climb0.txt";
    {
        progress_files::AppendCapture capture;
        progress_files::append(file, "kept\n");
        // Another thread still writes.
        std::thread([&] { progress_files::append(file, "written\n"); }).join();
        progress_files::append(dir.path() / "~change5.txt", "also kept\n");
        const auto kept = capture.take();
        // The assertion ends the test on a wrong count, before kept[0] and kept[1] are indexed.
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].file, file);
        EXPECT_EQ(kept[0].text, "kept\n");
        EXPECT_EQ(kept[1].text, "also kept\n");
        // take() also empties the capture, so a second call returns nothing until further appends
        // come.
        EXPECT_TRUE(capture.take().empty());
    }
    // The capture ended with the block above, so this append goes to disk again. "kept" never
    // does, not even when the capture is destroyed.
    progress_files::append(file, "after\n");
    EXPECT_EQ(readFile(file), "written\nafter\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "~change5.txt"));
}

}  // namespace
}  // namespace quillmap
