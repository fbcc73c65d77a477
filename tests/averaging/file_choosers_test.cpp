/*
 * Checks the helpers that list files, clear an output folder and ask for a path. Files live in a
 * temporary directory, and the prompter hands out scripted answers and paths in order, so the
 * order of the calls matters. A refused choice and a cancelled one both come back as an empty
 * path.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "averaging/file_choosers.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::RecordingPrompter;
using testing::TempDir;

TEST(FileChoosers, ListFilesMatchesLikeTheFolderPatternsInNameOrder) {
    TempDir dir;
    for (const char* name : {"b.bn", "A.BN", "~change0_1.bn", "~change0_0.Bn", "x.bnx", "y.txt"}) {
        dir.write(name, "");
    }
    // The name matches the pattern, but folders are not listed.
    std::filesystem::create_directory(dir.path() / "z.bn");
    std::vector<std::string> names;
    for (const auto& file : listFiles(dir.path(), "", ".bn")) {
        names.push_back(file.filename().string());
    }
    // Case is ignored, and the extension must end the name, so x.bnx is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"A.BN", "b.bn", "~change0_0.Bn", "~change0_1.bn"}));
    EXPECT_EQ(listFiles(dir.path(), "~CHANGE", ".bn").size(), 2u);
    EXPECT_TRUE(listFiles(dir.path() / "missing", "", ".bn").empty());
}

TEST(FileChoosers, AnOutputFolderIsClearedOfTildeNetworksOnlyWithConsent) {
    TempDir dir;
    dir.write("~best1.bn", "");
    dir.write("keep.bn", "");
    RecordingPrompter prompter;
    // The first call is refused and must delete nothing; the second may delete.
    prompter.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(confirmOutputFolder(prompter, dir.path()));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "~best1.bn"));
    EXPECT_TRUE(confirmOutputFolder(prompter, dir.path()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "~best1.bn"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "keep.bn"));
    EXPECT_EQ(prompter.questions.front(),
              "The directory has existing network files(~*.bn). Can the process overwrite those "
              "existing files?");
    EXPECT_TRUE(confirmOutputFolder(prompter, dir.path()));  // nothing left to ask about
    EXPECT_EQ(prompter.questions.size(), 2u);
}

TEST(FileChoosers, TextFilesOnlyAndMatrixFilesGetTheirExtension) {
    RecordingPrompter prompter;
    // Four paths serve five calls: data.csv is refused for its extension, out gains .matrix, and
    // the last call finds no path left.
    prompter.paths = {"data.TXT", "data.csv", "out", "out.matrix"};
    EXPECT_EQ(chooseTextFile(prompter, "Open Database File"), "data.TXT");
    EXPECT_EQ(chooseTextFile(prompter, "Open Ordering File"), "");
    EXPECT_EQ(chooseMatrixSaveFile(prompter), "out.matrix");
    EXPECT_EQ(chooseMatrixSaveFile(prompter), "out.matrix");
    EXPECT_EQ(chooseTextFile(prompter, "Open Database File"), "");  // cancelled
    EXPECT_EQ(prompter.chooserTitles.front(), "Open Database File");
}

}  // namespace
}  // namespace quillmap
