/*
 * Runs loadCheckedOrder on a fresh network with the edge X->Y for each case, and checks the
 * result, the messages shown and the pairs left behind together.
 */
#include <gtest/gtest.h>

#include "model/order_file.h"
#include "network_fixture.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::addTestEdge;
using testing::addTestNode;
using testing::RecordingPrompter;
using testing::TempDir;

constexpr const char* kUnreadable = "Failed on opening order file.\n";
constexpr const char* kConflict =
    "The order file does not match the current network.  Abort loading.\n";

TEST(LoadCheckedOrder, LoadsChecksAndTellsWhy) {
    TempDir dir;
    // The text reads as one block of type "required" with one from name, X, and one to name, Z,
    // which makes the single pair X->Z.
    const auto fits = dir.write("fits.txt", "1 required 1 X 1 Z");
    const auto conflicts = dir.write("conflicts.txt", "1 voilation 1 X 1 Y");
    // Promises three from names but ends after the first.
    const auto truncated = dir.write("truncated.txt", "1 voilation 3 X");
    const auto absent = dir.path() / "absent.txt";
    const struct {
        const char* what;
        std::filesystem::path path;
        // The setting covers just an absent file: with AddsNothing that counts as applied, yet a
        // truncated file still fails.
        MissingOrderFile missing;
        bool applied;
        std::vector<std::string> messages;
        std::size_t pairs;
    } cases[] = {
        {"fitting order", fits, MissingOrderFile::Fails, true, {}, 1},
        {"forbidden edge present", conflicts, MissingOrderFile::Fails, false, {kConflict}, 0},
        {"ends inside a block", truncated, MissingOrderFile::AddsNothing, false, {kUnreadable}, 0},
        {"chosen file gone", absent, MissingOrderFile::AddsNothing, true, {}, 0},
        {"typed path names no file", absent, MissingOrderFile::Fails, false, {kUnreadable}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        BayesNet net;
        BnNode* x = addTestNode(net, "X");
        BnNode* y = addTestNode(net, "Y");
        addTestNode(net, "Z");
        addTestEdge(net, x, y);
        RecordingPrompter prompter;
        EXPECT_EQ(loadCheckedOrder(net, test.path, prompter, test.missing), test.applied);
        EXPECT_EQ(prompter.texts(), test.messages);
        // Both lists are summed, so a refused order must also take back the pairs it had read.
        EXPECT_EQ(net.forbiddenEdges.size() + net.requiredEdges.size(), test.pairs);
    }
}

}  // namespace
}  // namespace quillmap
