/*
 * Checks how DataSet reads a tab-separated table, refuses malformed input and writes a table back.
 * The fixture passes strings through readTable, while RecordingPrompter collects the messages, so
 * a test can check the table and what the user is told. Many failure tests load a good table first
 * and then use expectEmpty to show that nothing of it survives. Snapshot, toCrlf and
 * generatedTable serve the tests that compare two reads or need input of many chunks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "data/data_set.h"
#include "support/cancel_at_report.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::RecordingPrompter;
using testing::TempDir;

const std::filesystem::path kExamples = QUILLMAP_EXAMPLES_DIR;

// The expected text quotes the line without its line end, and counts lines from 1.
std::string badFormat(std::uint64_t line, const std::string& text) {
    return "Bad data format at line " + std::to_string(line) + " :\"" + text + "\"";
}

// Expects text with plain line feeds; an existing "\r\n" would become "\r\r\n".
std::string toCrlf(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

// Every label, header field and value, so that two reads can be compared as a whole.
struct Snapshot {
    // Holds one field more than there are columns, because field 0 stands above the labels.
    std::vector<std::string> header;
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> rows;

    explicit Snapshot(const DataSet& data) {
        // An empty table is skipped since the loop below runs up to and including columnCount, and
        // would ask for field 0 even with no columns.
        if (data.columnCount() > 0) {
            for (std::size_t i = 0; i <= data.columnCount(); ++i) {
                header.emplace_back(data.headerField(i));
            }
        }
        for (std::size_t row = 0; row < data.rowCount(); ++row) {
            labels.push_back(data.rowLabel(row));
            std::vector<std::string> values;
            for (std::size_t column = 0; column < data.columnCount(); ++column) {
                values.emplace_back(data.value(column, row));
            }
            rows.push_back(values);
        }
    }
    bool operator==(const Snapshot&) const = default;
};

// Two columns by `genes` rows, every ninth value of column B missing; large enough to span
// many read chunks.
std::string generatedTable(std::size_t genes) {
    // Gene 9 gives "g9\t63.5\t" with B missing, and gene 10 gives "g10\t70.5\t-0.10". The labels
    // differ from one another, so reading the table raises no duplicate warning.
    std::string text = "node\tA\tB\n";
    for (std::size_t gene = 0; gene < genes; ++gene) {
        text += 'g';
        text += std::to_string(gene);
        text += '\t';
        text += std::to_string(gene * 7 % 1000);
        // The tab goes with the value of A, so a row keeps its two fields when B is left out.
        text += ".5\t";
        if (gene % 9 != 0) {
            text += "-0.";
            text += std::to_string(gene);
        }
        text += '\n';
    }
    return text;
}

class DataSetTest : public ::testing::Test {
  protected:
    // Reads into the shared table, which lets a test call this twice to see what a second read
    // does to the first one's rows.
    bool read(const std::string& text, const ProgressSink& progress = {},
              const Cancellation& cancel = neverCancelled()) {
        std::istringstream in(text);
        return data.readTable(in, prompter, progress, cancel);
    }

    // OLD and TP53 are labels from the tables that tests load before the failing read, so finding
    // either would mean that stale rows remained in the lookup.
    void expectEmpty() const {
        EXPECT_EQ(data.columnCount(), 0u);
        EXPECT_EQ(data.rowCount(), 0u);
        EXPECT_FALSE(data.findRow("OLD").has_value());  // rows read before the failure
        EXPECT_FALSE(data.findRow("TP53").has_value());
        EXPECT_TRUE(data.sourcePath().empty());
    }

    // GoogleTest builds a new fixture for each test, so nothing carries over between tests. Within
    // one test the messages pile up, and loops that count them have to clear them first.
    DataSet data;
    RecordingPrompter prompter;
};

TEST_F(DataSetTest, LoadsTheExampleFiles) {
    const std::filesystem::path sample = kExamples / "expression_sample.txt";
    ASSERT_TRUE(data.loadFile(sample, "txt", prompter));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(data.rowCount(), 30u);
    EXPECT_EQ(data.columnCount(), 26u);
    EXPECT_EQ(data.headerField(0), "node");
    EXPECT_EQ(data.headerField(1), "A");
    // Header fields are shifted by one against value columns: Z is header field 26 but column 25
    // in value().
    EXPECT_EQ(data.headerField(26), "Z");
    EXPECT_EQ(data.rowLabel(0), "31477_AT");
    EXPECT_EQ(data.value(0, 0), "1.345");
    EXPECT_EQ(data.value(25, 29), "-0.012");
    EXPECT_EQ(data.sourcePath(), sample);

    ASSERT_TRUE(data.loadFile(kExamples / "tiny.txt", "txt", prompter));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(data.rowCount(), 6u);
    EXPECT_EQ(data.columnCount(), 8u);
    const auto myc = data.findRow("MYC");
    const auto cdk1 = data.findRow("CDK1");
    const auto tp53 = data.findRow("TP53");
    // Stops the test here if a label is missing, since the optionals are dereferenced below.
    ASSERT_TRUE(myc && cdk1 && tp53);
    EXPECT_EQ(data.value(2, *myc), "");
    EXPECT_EQ(data.value(1, *myc), "0.7");
    EXPECT_EQ(data.value(7, *cdk1), "");
    EXPECT_EQ(data.value(6, *cdk1), "0.45");
    // Values stay text, so the star is kept and not taken for a malformed number.
    EXPECT_EQ(data.value(4, *tp53), "2.1*");
    EXPECT_EQ(data.sourcePath(), kExamples / "tiny.txt");
}

TEST_F(DataSetTest, LoadFileFailsSilentlyOnWrongExtensionOrMissingFile) {
    const std::filesystem::path tiny = kExamples / "tiny.txt";
    // The extension is compared exactly: upper case, an empty string and a leading dot all fail,
    // although the file itself is fine. The table is loaded anew each time because the failure
    // empties it.
    for (const char* extension : {"TXT", "csv", "", ".txt"}) {
        ASSERT_TRUE(data.loadFile(tiny, "txt", prompter));
        EXPECT_FALSE(data.loadFile(tiny, extension, prompter)) << extension;
        expectEmpty();
    }
    ASSERT_TRUE(data.loadFile(tiny, "txt", prompter));
    EXPECT_FALSE(data.loadFile(kExamples / "no_such_file.txt", "txt", prompter));
    expectEmpty();
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(DataSetTest, LoadFileFailureClearsTheSourcePath) {
    TempDir dir;
    ASSERT_TRUE(data.loadFile(kExamples / "tiny.txt", "txt", prompter));
    // The second line has a label but no tab, so the file opens and then fails while being read.
    // The path of the earlier, good file must be gone as well.
    EXPECT_FALSE(data.loadFile(dir.write("bad.txt", "node\tA\nG\n"), "txt", prompter));
    expectEmpty();
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{badFormat(2, "G")});
}

TEST_F(DataSetTest, BadFormatNamesThePhysicalLineAndEmptiesTheTable) {
    struct Case {
        std::string input;
        std::uint64_t line;
        std::string quoted;
    };
    // A header needs its line end: "node\tA" alone is refused although its fields are well formed.
    // With no header, the number is that of the last line reached, so "\n\n" gives 2 and empty
    // input gives 1.
    const Case cases[] = {
        // Empty lines count, wherever they are.
        {"\n\nnode\tA\n\ngene1\n", 5, "gene1"},
        {"\r\n\r\nnode\tA\r\n\r\nbad\r\n", 5, "bad"},
        {"node\tA\nG\t1\n\n\nH\t1\t2\n", 5, "H\t1\t2"},
        // The header.
        {"node A\nG\t1\n", 1, "node A"},
        {"\nnode A\r\nG\t1\n", 2, "node A"},
        {"node\tA", 1, "node\tA"},
        {"\n\nnode\tA\tB", 3, "node\tA\tB"},
        // No header at all: the last line reached.
        {"", 1, ""},
        {"\n\n", 2, ""},
        {"\r\n", 1, ""},
        // Data lines: no tab, empty label, too many or too few fields.
        {"node\tA\nGENE1\n", 2, "GENE1"},
        {"node\tA\n  \t1\n", 2, "  \t1"},
        {"node\tA\tB\ngene1\t1.2\t3\t4\n", 2, "gene1\t1.2\t3\t4"},
        {"node\tA\tB\nG\t1\t2\t\tx\n", 2, "G\t1\t2\t\tx"},
        {"node\tA\tB\tC\ngene1\t\n", 2, "gene1\t"},
        {"node\tA\tB\tC\nG\t1\t2", 2, "G\t1\t2"},
        // A bad line after good ones and duplicates still fails the whole read.
        {"node\tA\nG\t1\nG\t2\nx\n", 4, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        // Gives the failing read something to wipe out; on a fresh table expectEmpty would prove
        // little.
        ASSERT_TRUE(read("node\tA\nOLD\t1\n"));
        prompter.messages.clear();
        EXPECT_FALSE(read(c.input));
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].severity, Severity::Error);
        EXPECT_EQ(prompter.messages[0].text, badFormat(c.line, c.quoted));
        expectEmpty();
        prompter.messages.clear();
    }
}

TEST_F(DataSetTest, CutsAndTrimsValues) {
    struct Case {
        std::string input;
        std::string label;
        std::vector<std::string> values;
    };
    // Surplus fields are accepted while they are blank, so "G\t1\t2\t\t" still has two values. The
    // last input contains NUL characters and therefore passes its length, 18: as a plain C string
    // it would end at the first NUL. A NUL inside a value is kept, whereas one at its edge is
    // trimmed.
    const Case cases[] = {
        {"node\tA\tB\ngene1\t1.2\t\t\n", "GENE1", {"1.2", ""}},
        {"node\tA\tB\nG\t1\t2\t\t\n", "G", {"1", "2"}},
        {"node\tA\tB\n g \t 1 \t\r2\r \t \t\r\n", "G", {"1", "2"}},
        {"node\tA\tB\nG\t\t\n", "G", {"", ""}},
        {"node\tA\tB\nG\t2.1*\t-0.5", "G", {"2.1*", "-0.5"}},
        {"node\tA\tB\nG\t\"x y\"\t(1)\n", "G", {"x y", "1)"}},
        {"node\t\nG\t5\t \t\n", "G", {"5"}},
        {"node\tA\tB\tC\nG\t\t\t7\n", "G", {"", "", "7"}},
        {std::string("node\tA\tB\nG\t1\0002\t\0003\n", 18), "G", {std::string("1\0002", 3), "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        ASSERT_TRUE(read(c.input));
        EXPECT_TRUE(prompter.messages.empty());
        ASSERT_EQ(data.rowCount(), 1u);
        EXPECT_EQ(data.rowLabel(0), c.label);
        ASSERT_EQ(data.columnCount(), c.values.size());
        for (std::size_t column = 0; column < c.values.size(); ++column) {
            EXPECT_EQ(data.value(column, 0), c.values[column]) << "column " << column;
        }
    }
}

// Reading normalizes a label, but findRow compares its argument as given. A caller has to trim and
// upper-case a name before looking it up.
TEST_F(DataSetTest, LabelsAreTrimmedAndUpperCasedButLookupIsExact) {
    ASSERT_TRUE(read("node\tA\n  my gene-1 \t1\n"));
    EXPECT_EQ(data.rowLabel(0), "MY GENE-1");
    EXPECT_EQ(data.findRow("MY GENE-1"), std::optional<std::size_t>(0));
    EXPECT_FALSE(data.findRow("my gene-1").has_value());
    EXPECT_FALSE(data.findRow("MY GENE").has_value());
    EXPECT_FALSE(data.findRow(" MY GENE-1").has_value());
}

TEST_F(DataSetTest, HeaderFieldsAreKeptAsTheyStand) {
    ASSERT_TRUE(read("  node \t exp 1 \t\r\nG\t1\t2\n"));
    // The trailing tab opens a second column with an empty name. The carriage return after it
    // belongs to the line end and does not become part of that name.
    ASSERT_EQ(data.columnCount(), 2u);
    EXPECT_EQ(data.headerField(0), "  node ");
    EXPECT_EQ(data.headerField(1), " exp 1 ");
    EXPECT_EQ(data.headerField(2), "");
}

TEST_F(DataSetTest, RepeatedLabelReplacesTheRowAndIsReported) {
    ASSERT_TRUE(read("node\tA\tB\nGene1\t1\t2\nOther\t5\t6\n\ngene1\t3\t\nGENE1 \t4\t9\n"));
    ASSERT_EQ(data.rowCount(), 2u);
    EXPECT_EQ(data.rowLabel(0), "GENE1");
    EXPECT_EQ(data.rowLabel(1), "OTHER");
    EXPECT_EQ(data.value(0, 0), "4");
    EXPECT_EQ(data.value(1, 0), "9");
    EXPECT_EQ(data.value(0, 1), "5");
    EXPECT_EQ(data.value(1, 1), "6");
    // Both repeats share a single warning, so a file with many duplicates does not prompt once per
    // line.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].severity, Severity::Warning);
    EXPECT_EQ(prompter.messages[0].text,
              "Duplication of node names have been detected in the datafile\n"
              "The last data entry will be used when more than one lines has the same label in "
              "the datafile\n\n"
              "The following nodes name have been detected with duplication of data entries\n"
              "GENE1 at line:5,   GENE1 at line:6,   ");
}

// A header alone would give every node of a network one missing value per column and nothing
// else: the file is refused, with the message that says why.
TEST_F(DataSetTest, HeaderWithoutDataIsRefused) {
    // The second input shows that blank lines around the header do not count as data.
    for (const char* input : {"node\tA\tB\n", "\nnode\tA\tB\r\n\n\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(input));
        prompter.messages.clear();
        EXPECT_FALSE(read(input));
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].severity, Severity::Error);
        EXPECT_EQ(prompter.messages[0].text, "No data in the datafile");
        expectEmpty();
    }
}

TEST_F(DataSetTest, CrlfReadsExactlyAsLf) {
    // The example file covers missing and starred values; the generated one is long enough that
    // line ends fall across several read chunks.
    for (const std::string& lf :
         {testing::readFile(kExamples / "tiny.txt"), generatedTable(9000)}) {
        ASSERT_TRUE(read(lf));
        const Snapshot plain(data);
        ASSERT_TRUE(read(toCrlf(lf)));
        EXPECT_TRUE(Snapshot(data) == plain);
        EXPECT_TRUE(prompter.messages.empty());
    }
}

TEST_F(DataSetTest, LinesSpanningReadChunksAreWhole) {
    // The header takes 8 bytes, so the carriage return of the data line is the last byte of
    // the first 64 KiB chunk and its line feed the first byte of the next.
    const std::string longValue(65525, '7');
    // Before the carriage return come 8 header bytes, 2 for "G\t" and 65525 for the value, 65535
    // in total, which makes it byte 65536. Changing the header or label means changing the value's
    // length to match.
    ASSERT_TRUE(read("node\tA\r\nG\t" + longValue + "\r\nH\t1\r\n"));
    ASSERT_EQ(data.rowCount(), 2u);
    EXPECT_EQ(data.value(0, 0), longValue);
    EXPECT_EQ(data.value(0, 1), "1");

    // A bad line longer than several chunks is quoted whole.
    const std::string longLine = "x" + std::string(300000, 'y');
    EXPECT_FALSE(read("node\tA\n" + longLine + "\n"));
    EXPECT_EQ(prompter.texts().back(), badFormat(2, longLine));
}

TEST_F(DataSetTest, SurvivesBinaryGarbage) {
    std::string garbage;
    for (int i = 0; i < 200000; ++i) {
        // A fixed formula instead of random numbers, so a failure can be repeated. It runs through
        // all byte values, tabs and line ends included.
        garbage += static_cast<char>((i * 131 + i / 7) % 256);
    }
    EXPECT_FALSE(read(garbage));
    EXPECT_EQ(prompter.messages.size(), 1u);
    expectEmpty();

    EXPECT_FALSE(read("node\tA\n" + garbage));
    // The messages are not cleared in between, so 2 means one for each failed read.
    EXPECT_EQ(prompter.messages.size(), 2u);
    expectEmpty();
}

TEST_F(DataSetTest, ProgressReportsGrowingCountsAndCanCancel) {
    const std::string text = generatedTable(20000);
    std::vector<std::uint64_t> seen;
    ASSERT_TRUE(read(text, [&](const ProgressStep& step) {
        EXPECT_EQ(step.phase, "reading data");
        EXPECT_EQ(step.total, 0u);  // a stream of unknown size
        seen.push_back(step.done);
    }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The last count covers the whole input, although the total was unknown throughout.
    EXPECT_EQ(seen.back(), text.size());
    // Per chunk, not per line or value.
    EXPECT_LE(seen.size(), text.size() / (64 * 1024) + 2);

    // Cancelling on the first report, in the middle and on the very last one, which comes
    // after every line was read.
    for (const std::size_t cancelAt : {std::size_t{0}, seen.size() / 2, seen.size() - 1}) {
        SCOPED_TRACE(cancelAt);
        ASSERT_TRUE(read("node\tA\nOLD\t1\n"));
        prompter.messages.clear();
        testing::CancelAtReport cancel(cancelAt);
        EXPECT_FALSE(read(text, cancel.sink(), cancel.token()));
        // Reports are numbered from 0, so cancelling at report n must leave n + 1 of them. More
        // would mean that the read went on after the cancellation.
        EXPECT_EQ(cancel.reports(), cancelAt + 1);
        EXPECT_TRUE(prompter.messages.empty());
        expectEmpty();
    }

    // A small file gets a report for its one chunk and a closing one once every line is read;
    // cancelling there still fails, and shows no "No data" message either.
    const std::string small = "node\tA\n";
    seen.clear();
    // Index 1 is the second report, the closing one. The input has a header but no rows, so
    // without the cancellation it would end in the "No data" message.
    testing::CancelAtReport cancelAtEnd(1);
    EXPECT_FALSE(
        read(small, cancelAtEnd.sink([&](const ProgressStep& step) { seen.push_back(step.done); }),
             cancelAtEnd.token()));
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{small.size(), small.size()}));
    EXPECT_TRUE(prompter.messages.empty());
    expectEmpty();
}

// A stream whose source breaks down after its first bytes, like a file on a lost network drive.
class BrokenBuffer : public std::streambuf {
  public:
    // The get area points into start_, so that string must stay unchanged for as long as the
    // buffer is read.
    explicit BrokenBuffer(std::string start) : start_(std::move(start)) {
        setg(start_.data(), start_.data(), start_.data() + start_.size());
    }

  protected:
    // Called once the get area is used up, so the first bytes arrive normally and the error
    // follows. The read functions of std::istream turn such an exception into badbit unless the
    // stream's exception mask asks for a rethrow.
    int_type underflow() override { throw std::runtime_error("read error"); }

  private:
    std::string start_;
};

TEST_F(DataSetTest, ReadErrorFailsWithoutMessage) {
    BrokenBuffer buffer("node\tA\nG\t1\n");
    std::istream in(&buffer);
    EXPECT_FALSE(data.readTable(in, prompter));
    EXPECT_TRUE(prompter.messages.empty());
    expectEmpty();
}

TEST_F(DataSetTest, WriteTableReproducesCanonicalFilesAndRereadsMessyOnes) {
    const std::string tiny = testing::readFile(kExamples / "tiny.txt");
    ASSERT_TRUE(read(tiny));
    std::ostringstream out;
    data.writeTable(out);
    EXPECT_EQ(out.str(), tiny);

    // Three data lines become two rows: the second G1 replaces the first in place, ahead of G2.
    // Blank lines, spaces and surplus tabs are dropped, and the first header field is written as
    // "node" whatever it was.
    ASSERT_TRUE(read("gene\tA\tB\r\n\n g1 \t 1 \t\t\r\nG2\t\t2*\t\t\nG1\t3\t4"));
    std::ostringstream messy;
    data.writeTable(messy);
    EXPECT_EQ(messy.str(), "node\tA\tB\nG1\t3\t4\nG2\t\t2*\n");

    ASSERT_TRUE(read("x\tA\nG\t\n"));
    std::ostringstream missingOnly;
    data.writeTable(missingOnly);
    // The tab before a missing value has to be written. Without it the line would be a bare "G",
    // which the reader refuses as badly formatted.
    EXPECT_EQ(missingOnly.str(), "node\tA\nG\t\n");

    // A cleared table writes nothing at all, not even a header line.
    data.clear();
    std::ostringstream nothing;
    data.writeTable(nothing);
    EXPECT_EQ(nothing.str(), "");
}

// Random files: most are lines of fields drawn from texts that matter to the format, the rest
// raw bytes. Whatever comes in, the read either fails with one bad-format message and an empty
// table, or gives a table that obeys the format's rules and survives writing and reading back.
TEST_F(DataSetTest, RandomInputKeepsTheTableConsistent) {
    // A fixed seed makes a failing round repeatable, and SCOPED_TRACE names that round.
    std::mt19937 random(20240611);
    auto pick = [&](std::size_t n) {
        // Gives 0 to n - 1. n must not be 0, since the unsigned subtraction would wrap to a huge
        // upper bound.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // The NUL is added as a char because a string literal converted to std::string stops at one.
    // Tab is listed twice to make it twice as likely as the others.
    const std::string bytes = std::string("\t\t\n\r a1.-*G") + '\0' + "\xff";
    // "g1" and "G1" become the same label and so produce duplicates, while "\r" trims to nothing
    // and makes its line invalid.
    const std::vector<std::string> labels = {"g1", "G1", " g2 ", "g3", "a\xff", "g4", "\r"};
    const std::vector<std::string> values = {
        "", " ", "1.5", "-2*", "\r", std::string(1, '\0'), "\xff", "a b", "(", "G1"};
    int successes = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::string input;
        // Every fourth round uses raw bytes, 100 of the 400. Rounds 0, 100, 200 and 300 take
        // 100000 bytes, which is more than one 64 KiB chunk.
        if (round % 4 == 0) {
            const std::size_t length = round % 100 == 0 ? 100000 : pick(300);
            for (std::size_t i = 0; i < length; ++i) {
                input += bytes[pick(bytes.size())];
            }
        } else {
            // One time in four the header is left out, so the first generated line has to serve as
            // one.
            if (pick(4) != 0) {
                input = "node\tA\tB\n";
            }
            // Zero lines are possible too; after a header they lead to the "No data" message.
            const std::size_t lines = pick(7);
            for (std::size_t line = 0; line < lines; ++line) {
                input += labels[pick(labels.size())];
                // Mostly the two values the header asks for.
                const std::size_t count = pick(8) == 0 ? pick(5) : 2;
                for (std::size_t field = 0; field < count; ++field) {
                    input += '\t' + values[pick(values.size())];
                }
                // The final line sometimes goes without a line end, which is valid for data but
                // not for a header.
                if (line + 1 < lines || pick(4) != 0) {
                    input += pick(3) == 0 ? "\r\n" : "\n";
                }
            }
        }
        prompter.messages.clear();
        if (!read(input)) {
            ASSERT_EQ(prompter.messages.size(), 1u);
            const std::string& text = prompter.messages[0].text;
            EXPECT_TRUE(text.rfind("Bad data format at line ", 0) == 0 ||
                        text == "No data in the datafile")
                << text;
            expectEmpty();
            continue;
        }
        ++successes;
        // A successful read may show the duplicate warning, and nothing more.
        EXPECT_LE(prompter.messages.size(), 1u);
        ASSERT_GE(data.columnCount(), 1u);
        for (std::size_t row = 0; row < data.rowCount(); ++row) {
            const std::string& label = data.rowLabel(row);
            EXPECT_FALSE(label.empty());
            EXPECT_EQ(trimView(label), label);
            EXPECT_EQ(toUpperAscii(label), label);
            // Holds only if labels are unique and the lookup was kept in step when a repeated
            // label replaced a row.
            EXPECT_EQ(data.findRow(label), std::optional<std::size_t>(row));
            for (std::size_t column = 0; column < data.columnCount(); ++column) {
                const std::string_view value = data.value(column, row);
                EXPECT_EQ(trimView(value), value);
                EXPECT_EQ(value.find_first_of("\t\n"), std::string_view::npos);
            }
        }
        // Taken before the next read, which overwrites the same table. Headers are left out of the
        // comparison below because writeTable puts "node" in place of the original first field.
        const Snapshot before(data);
        std::ostringstream out;
        data.writeTable(out);
        ASSERT_TRUE(read(out.str()));
        const Snapshot after(data);
        EXPECT_EQ(after.labels, before.labels);
        EXPECT_EQ(after.rows, before.rows);
    }
    // Both outcomes must have been tried often.
    EXPECT_GT(successes, 50);
    EXPECT_LT(successes, 350);
}

}  // namespace
}  // namespace quillmap
