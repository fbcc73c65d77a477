/*
 * Exercises the text format of a network, both ways. The tests build a CanvasNet or spell out a
 * file by hand, then compare the exact text written, the network read back or the UserError
 * message. A file holds a layout flag and the node count, the node records, one block per node
 * with its parents and table, and last the scores. The reader numbers nodes by their order in the
 * file, so the writer compacts ids before it puts anything out. Both sides cap the table cells of
 * a whole network, and a failed save must leave no output.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/token_reader.h"
#include "common/user_error.h"
#include "data_fixture.h"
#include "model/canvas_node.h"
#include "model/case_binding.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "model/node_states.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
using testing::TempDir;

constexpr const char* kMalformed = "Error in the network file";

// Adds a node at a canvas position. Empty limits make it a string node, whose states are matched
// by name and need no cut points; the type is set before the discretizer is built from it.
BnNode* add(CanvasNet& net, const std::string& name, int x, int y,
            std::string_view states = "down,constant,up", std::string_view limits = "-1,1") {
    auto node = std::make_unique<CanvasNode>(x, y);
    node->name = name;
    setStatesText(*node, states);
    if (limits.empty()) {
        setDataType(*node, DataType::kString);
    }
    setLimitsText(*node, limits);
    createDiscretizer(*node);
    BnNode* raw = node.get();
    EXPECT_TRUE(addNetworkNode(net, std::move(node)));
    return raw;
}

// Returns void because ASSERT_TRUE needs it. The child's table is rebuilt by each call, so cells
// set by hand have to be set after the last edge.
void connect(CanvasNet& net, BnNode* from, BnNode* to, float weight = 0.0f) {
    auto edge = std::make_unique<CanvasEdge>(weight);
    ASSERT_TRUE(edge->setTo(to));
    ASSERT_TRUE(edge->setFrom(from));
    ASSERT_TRUE(addNetworkEdge(net, std::move(edge)));
}

// Uses the stream's default precision of six digits, which is why table values and limits come out
// rounded. The network is not const, as writing may renumber its nodes.
std::string written(CanvasNet& net) {
    std::ostringstream out;
    writeNetwork(out, net);
    return out.str();
}

// Lets the reader's UserError pass to the caller; the partly filled network is then destroyed with
// the pointer.
std::unique_ptr<CanvasNet> read(std::string_view text) {
    auto net = std::make_unique<CanvasNet>();
    readNetwork(text, *net);
    return net;
}

// The UserError text the reader throws, or "" when it reads the text.
std::string readError(std::string_view text) {
    try {
        read(text);
    } catch (const UserError& error) {
        return error.what();
    }
    return "";
}

// A, B and C with A -> C and B -> C, a linear parent, flags, weights and a stored score.
class SmallNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        a = add(net, "A", 40, 50);
        b = add(net, "B", -7, 300, "lo,hi", "");
        c = add(net, "C", 200, 10, "x,y", "0.123456789");
        connect(net, a, c, 0.5f);
        connect(net, b, c, 0.1f);
        b->linearParent = true;
        c->setNoChildren(true);
        // C's table has 3 * 2 * 2 = 12 cells by now. This cell and the scores below have to follow
        // the edges, because adding an edge rebuilds the table and empties the score cache.
        c->tables.expertCpd->set(0, 0.123456789);
        net.cacheScore(0, -11.0);
        // Setting the score also caches it under prior 5, which makes two cached entries with the
        // one for prior 0.
        net.setPrior(5);
        net.setScore(-12.345678901234567);
    }

    CanvasNet net;
    BnNode* a = nullptr;
    BnNode* b = nullptr;
    BnNode* c = nullptr;
};

TEST_F(SmallNetwork, WritesTheDocumentedLayout) {
    const std::string third = "0.333333 ";
    const std::string half = "0.5 ";
    std::string cpdOfC = "0.123457 ";
    // The other eleven cells keep the even share of a child with two states, 0.5.
    for (int cell = 1; cell < 12; ++cell) {
        cpdOfC += half;
    }
    const std::string score = "-12.3456789012345673484105645912";
    // clang-format off
    EXPECT_EQ(written(net), "1\n3\n"
                            "40 50\n1 A 0 0 0\n3\ndown constant up \n2\n-1 1 \n0\n\n"
                            "-7 300\n2 B 0 0 1\n2\nlo hi \n0\n\n2\n\n"
                            "200 10\n3 C 0 1 0\n2\nx y \n1\n0.123457 \n0\n\n"
                            "1 0\n3\n" + third + third + third + "\n"
                            "2 0\n2\n" + half + half + "\n"
                            "3 2\n1 0.5\n2 0.1\n12\n" + cpdOfC + "\n"
                            "5\n" + score + " 2\n0\n-11\n5\n" + score + "\n");
    // clang-format on
}

TEST(WriteNetwork, EmptyNetworkWritesOnlyTheScoreSection) {
    CanvasNet net;
    // No nodes, the unset prior -1, the lowest double standing for an unset score, and no cached
    // entries.
    EXPECT_EQ(written(net), "1\n0\n-1\n-1.79769313486231570814527423732e+308 0\n");
}

TEST(WriteNetwork, UsesTheStreamsPrecisionBeforeTheScoresAndLeavesThirty) {
    CanvasNet net;
    BnNode* a = add(net, "A", 0, 0);
    a->tables.expertCpd->set(0, 0.123456789);
    std::ostringstream out;
    out.precision(3);
    writeNetwork(out, net);
    // Table cells follow the caller's three digits. The score section then raises the precision to
    // 30 and does not put it back, so a caller that goes on writing to the stream gets 30 digits.
    EXPECT_NE(out.str().find("\n0.123 0.333 0.333 \n"), std::string::npos) << out.str();
    EXPECT_EQ(out.precision(), 30);
}

TEST(WriteNetwork, NodeWithoutStatesWritesEmptyLines) {
    CanvasNet net;
    BnNode* a = add(net, "A", 1, 2, "one", "");
    // Cleared only after the node has been added, since the network refuses a node that has no
    // states.
    a->states.clear();
    const std::string text = written(net);
    EXPECT_TRUE(text.starts_with("1\n1\n1 2\n1 A 0 0 0\n0\n\n0\n\n2\n\n")) << text;
}

TEST_F(SmallNetwork, RoundTripGivesTheSameTextAndExactScores) {
    const std::string first = written(net);
    const auto copy = read(first);
    // The text repeats although digits were lost in the first save: the copy holds the rounded
    // 0.123457, which is written the same way again. Scores carry enough digits to come back
    // exactly.
    EXPECT_EQ(written(*copy), first);
    EXPECT_EQ(copy->priorSetting, 5);
    EXPECT_EQ(copy->currentScore, -12.345678901234567);
    EXPECT_EQ(copy->scoreCache.entries(),
              (std::vector<ScoreCache::Entry>{{0, -11.0}, {5, -12.345678901234567}}));
    const BnNode* readB = copy->findByName("B");
    ASSERT_NE(readB, nullptr);
    EXPECT_TRUE(readB->linearParent);
    EXPECT_EQ(readB->dataType, DataType::kString);
    const BnNode* readC = copy->findByName("C");
    EXPECT_TRUE(readC->noChildren());
    EXPECT_EQ(readC->limits, std::vector<double>{0.123457});
    ASSERT_EQ(readC->inList().size(), 2u);
    EXPECT_EQ(readC->inList()[1]->weight(), 0.1f);
    // The file holds no discretizer, so the reader has to build it from the states and limits.
    EXPECT_NE(readC->discretizer, nullptr);
    EXPECT_EQ(static_cast<const CanvasNode*>(readB)->x, -7);
}

TEST_F(SmallNetwork, WritingAfterADeletionNumbersTheNodesAfresh) {
    ASSERT_TRUE(deleteNetworkNode(net, a));
    const std::string text = written(net);
    // B moves from id 2 to 1 and C from 3 to 2. The parent line in C's block has to use the new
    // number as well, which the parent check below confirms.
    EXPECT_TRUE(text.starts_with("1\n2\n-7 300\n1 B 0 0 1\n2\nlo hi \n")) << text;
    const auto copy = read(text);
    ASSERT_EQ(copy->nodeCount(), 2u);
    const BnNode* readB = copy->findBnNode(1);
    const BnNode* readC = copy->findBnNode(2);
    EXPECT_EQ(readB->name, "B");
    EXPECT_EQ(readC->name, "C");
    EXPECT_EQ(readC->parentNodes(), std::vector<BnNode*>{copy->findBnNode(1)});
    EXPECT_EQ(readC->states, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(written(*copy), text);
}

TEST(ReadNetwork, ShortRecordsAndCarriageReturns) {
    // Node records of only id, name and noParents, or without linearParent; CR LF line ends,
    // also where the reader looks ahead; a file that ends right after currentScore.
    const auto net = read(
        "1\r\n2\r\n5 6\r\n1 A 1\r\n2\r\nlo hi \r\n0\r\n\r\n2\r\n\r\n"
        "7 8\r\n2 B 0 1\r\n2\r\nlo hi \r\n0\r\n\r\n2\r\n\r\n"
        "1 0\r\n2\r\n0.25 0.75 \r\n2 1\r\n1 0\r\n4\r\n0.1 0.9 0.2 0.8 \r\n"
        "0\r\n-7.5\r\n");
    const BnNode* a = net->findBnNode(1);
    const BnNode* b = net->findBnNode(2);
    EXPECT_TRUE(a->noParents());
    EXPECT_FALSE(a->noChildren());
    EXPECT_FALSE(a->linearParent);
    EXPECT_TRUE(b->noChildren());
    EXPECT_FALSE(b->linearParent);
    EXPECT_EQ(b->parentNodes(), std::vector<BnNode*>{net->findBnNode(1)});
    // The last of 2 * 2 cells: A is hi and B is hi.
    EXPECT_EQ((*b->tables.expertCpd)[3], 0.8);
    EXPECT_EQ(net->priorSetting, 0);
    EXPECT_EQ(net->currentScore, -7.5);
    // The file lists no cached entries, yet the current score is cached under its prior.
    EXPECT_EQ(net->scoreCache.entries(), (std::vector<ScoreCache::Entry>{{0, -7.5}}));
}

TEST(ReadNetwork, WithoutLayoutNodesGoDownTheDiagonal) {
    // All three records claim id 1, but nodes are numbered by their order in the file and are
    // found as 1, 2 and 3 below.
    const auto net = read(
        "0\n3\n1 A 0 0 0\n1\ns \n0\n\n2\n\n1 B 0 0 0\n1\ns \n0\n\n2\n\n1 C 0 0 0\n1\ns \n0\n\n2\n\n"
        "1 0\n1\n1 \n2 0\n1\n1 \n3 0\n1\n1 \n-1 -5 0\n");
    // Without stored positions the first node goes to 100, 100 and each later one 50 further in
    // both directions.
    const std::vector<std::pair<int, int>> expected = {{100, 100}, {150, 150}, {200, 200}};
    for (ElementId id = 1; id <= 3; ++id) {
        const auto* node = static_cast<const CanvasNode*>(net->findBnNode(id));
        EXPECT_EQ(std::make_pair(node->x, node->y), expected[id - 1]);
    }
    EXPECT_EQ(net->priorSetting, -1);
    EXPECT_TRUE(net->scoreCache.empty());  // an unset prior caches nothing
}

TEST(ReadNetwork, RefusedEdgesAreDroppedSilently) {
    // B lists A twice and A lists B: the repeat and the cycle are dropped.
    const auto net = read(
        "1\n2\n0 0\n1 A 0 0 0\n1\ns \n0\n\n2\n\n0 0\n2 B 0 0 0\n1\ns \n0\n\n2\n\n"
        "2 2\n1 0\n1 0\n1\n1 \n1 1\n2 0\n1\n1 \n-1 0 0\n");
    EXPECT_EQ(net->edgeCount(), 1u);
    EXPECT_EQ(net->findBnNode(2)->parentNodes(), std::vector<BnNode*>{net->findBnNode(1)});
}

// An edge that a flag refuses is dropped before the next parent is counted. Where the child's
// table was spelt with that parent, the table no longer fits: a file error, not a crash.
TEST(ReadNetwork, EdgesAFlagRefusesAreDropped) {
    const std::string a = "0 0\n1 A 0 1 0\n1\ns \n0\n\n2\n\n";  // no children
    const std::string b = "0 0\n2 B 0 0 0\n1\ns \n0\n\n2\n\n";
    const std::string twoStateA = "0 0\n1 A 0 1 0\n2\nlo hi \n0\n\n2\n\n";
    const std::string twoStateB = "0 0\n2 B 0 0 0\n2\nlo hi \n0\n\n2\n\n";
    const std::string scores = "-1 0 0\n";
    const struct {
        const char* what;
        std::string text;
        const char* error;  // "" when the file reads
    } cases[] = {
        {"parent without children", "1\n2\n" + a + b + "1 0\n1\n1 \n2 1\n1 0\n1\n1 \n" + scores,
         ""},
        {"loop on a node without children", "1\n1\n" + a + "1 1\n1 0\n1\n1 \n" + scores, ""},
        {"table spelt with the refused parent",
         "1\n2\n" + twoStateA + twoStateB + "1 0\n2\n0.5 0.5 \n2 1\n1 0\n4\n0.5 0.5 0.5 0.5 \n" +
             scores,
         kMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readError(c.text), c.error);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(read(c.text)->edgeCount(), 0u);
        }
    }
}

TEST(ReadNetwork, NodeTheNetworkRefusesStopsTheRead) {
    // A node without states cannot have tables.
    EXPECT_EQ(readError("1\n1\n0 0\n1 A 0 0 0\n0\n\n0\n\n2\n\n1 0\n0\n\n-1 0 0\n"),
              "Error occurs during contructing nodes.");
}

TEST_F(SmallNetwork, EveryTruncationBeforeTheScoresIsAFileError) {
    const std::string text = written(net);
    // The offset where the score section begins. It is found by its first two lines, the prior 5
    // and the start of the score.
    const std::size_t scores = text.find("\n5\n-12.") + 1;
    for (std::size_t length = 0; length < scores; ++length) {
        // Cutting inside a number can leave a shorter number, so cut only at token ends.
        if (length > 0 && length < text.size() && !std::isspace(text[length]) &&
            !std::isspace(text[length - 1])) {
            continue;
        }
        SCOPED_TRACE(length);
        EXPECT_EQ(readError(text.substr(0, length)), kMalformed);
    }
}

TEST(ReadNetwork, MalformedFilesAreFileErrors) {
    const std::string node = "0 0\n1 A 0 0 0\n1\ns \n0\n\n2\n\n";
    const std::string scores = "-1 0 0\n";
    // The huge counts promise far more than the text holds and must fail as file errors, not as an
    // attempt to reserve memory. The weight 1e300 fits a double but not a float, and -1 is the
    // lowest prior because it means unset.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"layout flag 2", "2\n1\n" + node + "1 0\n1\n1 \n" + scores},
        {"letters for a count", "1\nx\n"},
        {"letters for a position", "1\n1\n0 y\n1 A 0 0 0\n1\ns \n0\n\n2\n\n1 0\n1\n1 \n" + scores},
        {"binary bytes", std::string("1\n1\n\x01\x02\xff\n", 8)},
        {"huge node count", "1\n4294967295\n" + node},
        {"node count past 32 bits", "1\n4294967296\n" + node},
        {"huge state count", "1\n1\n0 0\n1 A 0 0 0\n4000000000\ns \n"},
        {"huge parent count", "1\n1\n" + node + "1 4000000000\n1 0\n"},
        {"huge score count", "1\n1\n" + node + "1 0\n1\n1 \n-1 0 4000000000\n1\n0\n"},
        {"parent block of no node", "1\n1\n" + node + "2 0\n1\n1 \n" + scores},
        {"parent id of no node", "1\n1\n" + node + "1 1\n7 0\n1\n1 \n" + scores},
        {"parent id zero", "1\n1\n" + node + "1 1\n0 0\n1\n1 \n" + scores},
        {"weight beyond a float",
         "1\n2\n" + node + node + "1 0\n1\n1 \n2 1\n1 1e300\n1\n1 \n" + scores},
        {"CPD values cut short", "1\n1\n0 0\n1 A 0 0 0\n3\na b c \n0\n\n2\n\n1 0\n3\n0.5 0.5 \n"},
        {"CPD count that does not match", "1\n1\n" + node + "1 0\n2\n0.5 0.5 \n" + scores},
        {"prior below -1", "1\n1\n" + node + "1 0\n1\n1 \n-2 0 0\n"},
        {"score that is a word", "1\n1\n" + node + "1 0\n1\n1 \n0 high 0\n"},
        {"cache entry cut short", "1\n1\n" + node + "1 0\n1\n1 \n0 -1 2\n0\n-1\n5\n"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        EXPECT_EQ(readError(bad.text), kMalformed);
    }
}

// A node whose parents give it a table of a million cells cannot be spelt out by a text of a
// few hundred bytes: the reader stops before it builds that table.
TEST(ReadNetwork, FamilyLargerThanTheTextIsRefusedBeforeItIsBuilt) {
    std::string states;
    // A hundred states per node, so a node with two such parents needs 100 * 100 * 100 = 1000000
    // cells.
    for (int s = 0; s < 100; ++s) {
        states += "s" + std::to_string(s) + " ";
    }
    std::string text = "1\n3\n";
    for (int i = 1; i <= 3; ++i) {
        text += "0 0\n" + std::to_string(i) + " N" + std::to_string(i) + " 0 0 0\n100\n" + states +
                "\n0\n\n2\n\n";
    }
    // The cell count agrees with the family, so it is not the count that gives the file away but
    // the two values that follow it. Node 3's block comes first, so its parents are joined before
    // any other table is read.
    text += "3 2\n1 0\n2 0\n1000000\n0.5 0.5 \n";
    EXPECT_EQ(readError(text), kMalformed);
}

// Two nodes of 4 097 states, the second with the first as its parent: 16 785 409 cells, more
// than a network may hold. Its text need not spell the table out: the limit comes first.
std::string twoWideNodes() {
    // 4097 is one more than 4096, whose square is the limit of 16777216. The text stops after the
    // node records, so each caller adds the table blocks it needs.
    std::string states;
    for (int s = 0; s < 4097; ++s) {
        states += "s" + std::to_string(s) + " ";
    }
    std::string text = "1\n2\n";
    for (int i = 1; i <= 2; ++i) {
        text += "0 0\n" + std::to_string(i) + " N" + std::to_string(i) + " 0 0 0\n4097\n" +
                states + "\n0\n\n2\n\n";
    }
    return text;
}

TEST(ReadNetwork, TablesPastWhatANetworkMayHoldAreRefusedByName) {
    // N1's own table is spelt in full, so the read gets past it and fails at N2, the node the
    // message has to name.
    std::string rootTable = "1 0\n4097\n";
    for (int s = 0; s < 4097; ++s) {
        rootTable += "1 ";
    }
    EXPECT_EQ(readError(twoWideNodes() + rootTable + "\n2 1\n1 0\n16785409\n0.5 \n"),
              std::string(kMalformed) +
                  ": the table of node N2 would hold 16785409 cells, and the tables of a network "
                  "may hold at most 16777216 cells in all");
}

// The writer refuses what the reader would, and writes nothing.
TEST(WriteNetwork, TablesPastWhatANetworkMayHoldFailTheSave) {
    // Both nodes are written as roots here, 8194 cells in all, so the reader accepts the text.
    std::string text = twoWideNodes();
    for (int i = 1; i <= 2; ++i) {
        text += std::to_string(i) + " 0\n4097\n";
        for (int s = 0; s < 4097; ++s) {
            text += "1 ";
        }
        text += "\n";
    }
    auto net = read(text + "0\n0 0\n");
    ASSERT_EQ(net->nodeCount(), 2u);
    // The edge alone, without the table it would rebuild.
    auto edge = std::make_unique<CanvasEdge>();
    ASSERT_TRUE(edge->setTo(net->findByName("N2")));
    ASSERT_TRUE(edge->setFrom(net->findByName("N1")));
    // Goes through the plain addEdge, so N2 still holds a table of 4097 cells. The size in the
    // message therefore comes from N2's states and parents, not from the table in memory.
    net->addEdge(std::move(edge));
    std::ostringstream out;
    try {
        writeNetwork(out, *net);
        FAIL() << "no failure";
    } catch (const UserError& error) {
        // 16789506 is N2's 4097 * 4097 = 16785409 cells plus the 4097 of N1.
        EXPECT_STREQ(error.what(),
                     "fail on save: the tables of the network hold 16789506 cells (node N2 alone "
                     "16785409 cells), more than the 16777216 a network file may hold");
    }
    // The size is checked before the first character goes out, so a refused save leaves the stream
    // empty.
    EXPECT_TRUE(out.str().empty());
}

TEST(ReadNetwork, EmbeddedNetworkLeavesTheRestUnread) {
    CanvasNet source;
    add(source, "A", 0, 0);
    const std::string text = written(source) + "trailing section\n";
    TokenReader in(text);
    CanvasNet net;
    // This form reads from a reader the caller owns and stops after the last cached score, so a
    // larger file can hold a network followed by other sections.
    readNetwork(in, net);
    std::string_view next;
    ASSERT_TRUE(in.next(next));
    EXPECT_EQ(next, "trailing");
}

TEST(WriteNetwork, IdsThatCannotBeCompactedFailTheSave) {
    CanvasNet owner;
    add(owner, "A", 0, 0);
    BnNode* b = add(owner, "B", 0, 0);
    add(owner, "C", 0, 0);
    // Bound cases are what makes this fail: the copy shares the table with owner, and compacting
    // the copy's ids would renumber owner's entries. Deleting B leaves the gap between 1 and 3
    // that calls for compaction.
    testing::giveData(owner, "node\te1\nA\t0\n");
    testing::RecordingPrompter prompter;
    ASSERT_TRUE(buildCases(owner, prompter));
    ASSERT_TRUE(deleteNetworkNode(owner, b));
    CanvasNet copy;
    ASSERT_TRUE(copy.canvasCopy(owner));

    std::ostringstream out;
    try {
        writeNetwork(out, copy);
        FAIL() << "no failure";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "fail on save");
    }
    EXPECT_TRUE(out.str().empty());
}

// A name that would not come back as one token would shift every field read after it.
TEST(WriteNetwork, ANameThatIsNotOneTokenFailsTheSave) {
    for (const std::string name : {"", "MY GENE", "A\tB"}) {
        CanvasNet net;
        // Changed after the node has been added, so the writer is the one that has to notice the
        // name.
        add(net, "A", 0, 0)->name = name;
        std::ostringstream out;
        try {
            writeNetwork(out, net);
            // ADD_FAILURE lets the loop go on to the remaining names, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << "no failure for '" << name << "'";
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), "fail on save");
        }
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(SaveNetwork, WritesTheFileWithItsExtensionAndReadsBack) {
    TempDir dir;
    CanvasNet net;
    add(net, "A", 3, 4);
    // The path is given without an extension; the save appends .bn, as the next line shows by
    // reading that file.
    ASSERT_TRUE(saveNetwork(net, dir.path() / "net"));
    const std::string text = readFile(dir.path() / "net.bn");
    EXPECT_EQ(text, written(net));
    const auto back = readNetworkFile(dir.path() / "net.bn");
    EXPECT_EQ(back->findBnNode(1)->name, "A");

    // A folder that does not exist gives false, while a network that cannot be written throws, as
    // the next test expects. Callers have to handle both.
    EXPECT_FALSE(saveNetwork(net, dir.path() / "missing" / "net"));
}

TEST(SaveNetwork, FailedSaveKeepsThePreviousFile) {
    TempDir dir;
    const auto target = dir.write("old.bn", "previous contents");
    CanvasNet owner;
    add(owner, "A", 0, 0);
    BnNode* b = add(owner, "B", 0, 0);
    add(owner, "C", 0, 0);
    // Builds the same gap in shared ids as the stream test above, here to make a save fail while a
    // file of that name already exists.
    testing::giveData(owner, "node\te1\nA\t0\n");
    testing::RecordingPrompter prompter;
    ASSERT_TRUE(buildCases(owner, prompter));
    ASSERT_TRUE(deleteNetworkNode(owner, b));
    CanvasNet copy;
    ASSERT_TRUE(copy.canvasCopy(owner));

    EXPECT_THROW(saveNetwork(copy, dir.path() / "old"), UserError);
    EXPECT_EQ(readFile(target), "previous contents");
    // Exactly one entry in the folder: the old file is kept and no partial or temporary file is
    // left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ReadNetworkFile, UnreadableFileFailsOnOpen) {
    TempDir dir;
    try {
        readNetworkFile(dir.path() / "absent.bn");
        FAIL() << "no failure";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "fail on open");
    }
    // The flag and the node count are valid here, so the failure comes from the bytes where the
    // first node record should be and not from opening the file.
    const auto garbled = dir.write("garbled.bn", "1\n2\n\x7f\x45LF");
    EXPECT_THROW(readNetworkFile(garbled), UserError);
}

}  // namespace
}  // namespace quillmap
