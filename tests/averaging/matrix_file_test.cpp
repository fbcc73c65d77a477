/*
 * Checks the averaged network file as text: what the writer puts out, what the reader takes back
 * and which broken texts it refuses. The file holds the averaged nodes with their confidence
 * matrix, then the reference network, then the stored network records. MatrixReader goes through
 * its text from front to back, so readAveraged, readReference and readRecords are called in that
 * order, and the reference is checked against the averaged nodes already read. The fixture builds
 * one small document that the tests write, edit, cut short and read again.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "averaging/matrix_file.h"
#include "common/user_error.h"
#include "learned_networks.h"
#include "model/network_file.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::geneNetwork;
using testing::storedNetwork;

struct Written {
    std::string text;
    std::string referenceText;  // block 2 alone, as the network writer gives it
};

class MatrixFile : public ::testing::Test {
  protected:
    // Member initialisers run before this body, so the reference already exists when its nodes are
    // copied.
    MatrixFile() {
        ConfidenceMatrix m(3);
        m.set(1, 2, 0.75);
        // Has more than six significant digits, to show that the matrix is written rounded.
        m.set(2, 1, 0.123456789);
        averaged = AveragedNetwork(averagedNodesOf(*reference), std::move(m));
        entries.push_back(std::make_unique<StoredNetwork>(
            testing::EdgeList{{2, 1}}, testing::ScoreList{{0, -20.5}, {5, -21.25}}, 0));
        entries.push_back(storedNetwork({{1, 2}}, -19.0 - 1.0 / 3.0));
    }

    std::vector<const StoredNetwork*> list() const {
        std::vector<const StoredNetwork*> all;
        for (const auto& entry : entries) {
            all.push_back(entry.get());
        }
        return all;
    }

    Written write() {
        std::ostringstream out;
        writeMatrix(out, averaged, reference.get(), list());
        std::ostringstream block;
        // Rebuilds the reference from the same arguments to get its text alone, so a change to the
        // reference member has to be repeated here.
        auto copy = geneNetwork(2, {{1, 2}}, 0, {{0, -19.5}});
        writeNetwork(block, *copy);
        return {out.str(), block.str()};
    }

    std::unique_ptr<CanvasNet> reference = geneNetwork(2, {{1, 2}}, 0, {{0, -19.5}});
    AveragedNetwork averaged;
    std::vector<std::unique_ptr<StoredNetwork>> entries;
};

TEST_F(MatrixFile, LayoutOfTheBlocks) {
    const Written written = write();
    const std::string averagedBlock =
        "2\n"
        "40 45\n1 G1 0 0 0\n3\ndown constant up \n2\n-1 1 \n0\n\n"
        "70 75\n2 G2 0 0 0\n3\ndown constant up \n2\n-1 1 \n0\n\n"
        "3 3\n"
        "0 0 0 \n"
        "0 0 0.75 \n"
        "0 0.123457 0 \n";
    // A record is edge count, prior setting, current score, score count, pairs of prior and score,
    // then the edges. The first one reads 1, 0, -20.5, 2, (0, -20.5), (5, -21.25), 2 1. Scores get
    // enough digits to read back as the same double, unlike the matrix. The last two lines repeat
    // the current score of each record.
    const std::string records =
        "2\n"
        "1\n0\n-20.5\n2\n0\n-20.5\n5\n-21.25\n2 1\n"
        "1\n0\n-19.3333333333333321490954403998\n1\n0\n-19.3333333333333321490954403998\n1 2\n"
        "-20.5\n-19.3333333333333321490954403998\n";
    EXPECT_EQ(written.text, averagedBlock + written.referenceText + records);
}

TEST_F(MatrixFile, WithoutNodesThereIsNoMatrixAndNoReference) {
    averaged = AveragedNetwork();
    std::ostringstream out;
    writeMatrix(out, averaged, reference.get(), list());
    // The node count 0 is followed directly by the record count 2, although a reference was
    // passed.
    EXPECT_EQ(out.str().substr(0, 4), "0\n2\n");

    const std::string text = out.str();
    MatrixReader reader(text);
    const AveragedNetwork back = reader.readAveraged();
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(reader.readReference(back), nullptr);
    EXPECT_EQ(reader.readRecords().size(), 2u);

    // Nodes without a reference cannot be written consistently.
    averaged = AveragedNetwork(averagedNodesOf(*reference), ConfidenceMatrix(3));
    std::ostringstream refused;
    EXPECT_THROW(writeMatrix(refused, averaged, nullptr, list()), UserError);
}

TEST_F(MatrixFile, ReadingBackGivesTheSameDocument) {
    const std::string text = write().text;
    MatrixReader reader(text);
    const AveragedNetwork back = reader.readAveraged();
    const std::unique_ptr<CanvasNet> ref = reader.readReference(back);
    const std::vector<std::unique_ptr<StoredNetwork>> records = reader.readRecords();

    EXPECT_EQ(back.confidence().at(1, 2), 0.75);
    // The rounded value comes back, not the 0.123456789 held in memory.
    EXPECT_EQ(back.confidence().at(2, 1), 0.123457);
    ASSERT_EQ(back.edges().size(), 2u);
    ASSERT_EQ(back.nodes().size(), 2u);
    EXPECT_EQ(back.findNode(2)->name, "G2");
    EXPECT_EQ(back.findNode(2)->x, 70);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->nodeCount(), 2u);
    EXPECT_EQ(ref->edgeCount(), 1u);
    EXPECT_EQ(ref->scoreCache.entries(), reference->scoreCache.entries());
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i]->edges(), entries[i]->edges());
        EXPECT_EQ(records[i]->scores(), entries[i]->scores());
        EXPECT_EQ(records[i]->prior(), entries[i]->prior());
    }
}

TEST_F(MatrixFile, OlderNodeRecordsWithoutTrailingFlagsAreRead) {
    std::string text = write().text;
    // The first match lies in the averaged block, so the reference keeps its flags. The 11
    // characters are the whole line with its newline. The one flag left is noParents, and the
    // absent noChildren reads as false.
    text.replace(text.find("1 G1 0 0 0\n"), 11, "1 G1 1\n");
    MatrixReader reader(text);
    const AveragedNetwork back = reader.readAveraged();
    EXPECT_TRUE(back.findNode(1)->noParents());
    EXPECT_FALSE(back.findNode(1)->noChildren());
}

// Replaces the first occurrence of what (after from) in text.
std::string edited(std::string text, const std::string& what, const std::string& with,
                   const std::string& after = "") {
    // Starting at after lets a case reach a later block when the same characters could occur
    // earlier. The searched text must be present, because replace throws when given npos.
    const std::size_t start = after.empty() ? 0 : text.find(after);
    const std::size_t at = text.find(what, start);
    EXPECT_NE(at, std::string::npos) << what;
    return text.replace(at, what.size(), with);
}

TEST_F(MatrixFile, MalformedFilesGiveAClearError) {
    const std::string good = write().text;
    const std::string ref = write().referenceText;
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::string prefix = "Error in the averaged network file: ";
    // Counts and dimensions are held against the size of the file, so 4000000000 nodes are
    // refused. Two nodes need a 3 x 3 matrix, so a 2 x 2 one fails. The text "0 0 0 " with its
    // trailing space first occurs as matrix row 0, which belongs to no node, so a 0.5 there is an
    // error.
    const Case cases[] = {
        {"empty", "", "expected node count"},
        {"node count beyond the text", "4000000000\n", "the node count is larger than the file"},
        {"node count not a number", "two\n", "expected node count"},
        {"not square", edited(good, "3 3\n", "3 4\n"), "the matrix is not square"},
        {"huge dimensions", edited(good, "3 3\n", "4000000000 4000000000\n"),
         "the matrix is larger than the file"},
        {"dimension off the nodes",
         edited(good, "3 3\n0 0 0 \n0 0 0.75 \n0 0.123457 0 \n", "2 2\n0 0 \n0 0.75 \n"),
         "the matrix dimensions do not match the nodes"},
        {"confidence above 1", edited(good, "0.75", "1.5"), "a confidence is not between 0 and 1"},
        {"confidence not a number", edited(good, "0.75", "nan"),
         "a confidence is not between 0 and 1"},
        {"confidence into a non-node row", edited(good, "0 0 0 \n", "0 0.5 0 \n"),
         "a confidence joins ids that are not averaged nodes"},
        {"averaged node not in the reference", edited(good, "2 G2 0 0 0", "7 G2 0 0 0"),
         "the averaged node 7 is not a node of the reference network"},
        {"record count beyond the text", edited(good, "2\n1\n0\n-20.5", "900000\n1\n0\n-20.5"),
         "the stored network count is larger than the file"},
        {"edge count beyond the text", edited(good, "1\n0\n-20.5", "99999\n0\n-20.5", ref),
         "the edge count is larger than the file"},
        {"prior below -1", edited(good, "\n0\n-20.5\n2\n", "\n-2\n-20.5\n2\n", ref),
         "a prior setting is below -1"},
        {"score not finite", edited(good, "-21.25", "inf"), "a score is not a finite number"},
        {"file ends before an edge", good.substr(0, good.rfind("1 2\n")), "expected an edge"},
    };
    for (const Case& c : cases) {
        // All three steps run because the defects lie in different blocks. Only UserError is
        // caught, so another exception would fail the test.
        try {
            MatrixReader reader(c.text);
            const AveragedNetwork averagedBack = reader.readAveraged();
            reader.readReference(averagedBack);
            reader.readRecords();
            ADD_FAILURE() << c.what << ": read without error";
        } catch (const UserError& error) {
            EXPECT_EQ(error.what(), prefix + c.message) << c.what;
        }
    }
}

TEST_F(MatrixFile, EveryTruncationIsAnErrorOrAConsistentDocument) {
    const std::string good = write().text;
    // Cuts also fall inside numbers, where the shorter number may still parse; the read must then
    // fail on what is missing after it.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::string text = good.substr(0, length);
        try {
            MatrixReader reader(text);
            const AveragedNetwork back = reader.readAveraged();
            const std::unique_ptr<CanvasNet> ref = reader.readReference(back);
            // This can first succeed once the three characters "1 2" of the last edge are there,
            // even without the newline, hence the + 3 below.
            reader.readRecords();
            // Only the trailing score lines, which readers skip, may be cut off.
            EXPECT_GE(length, good.rfind("1 2\n") + 3) << length;
            EXPECT_EQ(ref != nullptr, !back.nodes().empty());
        } catch (const UserError&) {
        }
    }
}

TEST_F(MatrixFile, SavingReplacesTheFileWholeOrNotAtAll) {
    testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "doc.matrix";
    ASSERT_TRUE(saveMatrixFile(path, averaged, reference.get(), list()));
    EXPECT_EQ(testing::readFile(path), write().text);
    EXPECT_EQ(readMatrixText(path), write().text);
    EXPECT_FALSE(
        saveMatrixFile(dir.path() / "missing" / "doc.matrix", averaged, reference.get(), list()));
    // Saving reports a missing folder by returning false, whereas reading a missing file throws.
    try {
        readMatrixText(dir.path() / "none.matrix");
        ADD_FAILURE();
    } catch (const UserError& error) {
        EXPECT_EQ(error.what(),
                  "Fail to Open: can not open file " + (dir.path() / "none.matrix").string());
    }
}

}  // namespace
}  // namespace quillmap
