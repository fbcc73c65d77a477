/*
 * Writes and reads the text file that holds an averaged network, its reference network and the
 * stored networks behind it. writeMatrix emits the blocks in a fixed order, and saveMatrixFile
 * wraps it in an atomic file write. For reading, readMatrixText loads the text and a MatrixReader
 * consumes it through one shared token position, so readAveraged, readReference and readRecords
 * must be called in that order. The writing helpers and the reading methods mirror each other
 * token for token, so a change to the layout has to be made on both sides.
 */
#include "averaging/matrix_file.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "common/atomic_file.h"
#include "common/bounded_file.h"
#include "common/checked_token_reader.h"
#include "common/number_format.h"
#include "common/user_error.h"
#include "model/network_file.h"
#include "model/node_record.h"

namespace quillmap {

namespace {

constexpr int kScorePrecision = 30;
constexpr int kNodePrecision = 6;
// 2 to the power 30, or 1,073,741,824 bytes; readMatrixText refuses a file above this bound.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
constexpr const char* kMalformed = "Error in the averaged network file: ";

// Being noreturn, it can end a switch case without a break and stand as the last word of a failed
// check.
[[noreturn]] void fail(const std::string& what) {
    throw UserError(kMalformed + what);
}

// Uses unformatted output, so the width, fill and precision set on the stream do not affect the
// text.
void write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// An empty network is just the count 0, with no dimensions or rows, which is where readAveraged
// stops too. Otherwise the matrix goes out one row at a time, so the buffer never has to hold all
// of it.
void writeAveragedBlock(std::ostream& out, const AveragedNetwork& averaged) {
    std::string text = std::to_string(averaged.nodes().size());
    text += '\n';
    if (averaged.nodes().empty()) {
        write(out, text);
        return;
    }
    for (const auto& [id, node] : averaged.nodes()) {
        appendNodeRecord(text, *node, id, kNodePrecision);
    }
    // The dimension is written twice, as rows and as columns, because the reader takes both and
    // compares them.
    const std::size_t n = averaged.confidence().dimension();
    text += std::to_string(n);
    text += ' ';
    text += std::to_string(n);
    text += '\n';
    write(out, text);
    const std::span<const double> cells = averaged.confidence().cells();
    for (std::size_t row = 0; row < n; ++row) {
        text.clear();
        for (std::size_t column = 0; column < n; ++column) {
            // Cells are stored row by row: with n = 3, row 1 and column 2 is cells[5].
            appendGeneral(text, cells[row * n + column]);
            text += ' ';
        }
        text += '\n';
        write(out, text);
    }
}

// The edge count comes first although the edges come last, after the score pairs. An entry with
// one pair and two edges takes eight lines: edge count, prior, score, pair count, two for the pair
// and two for the edges. readRecords relies on this order.
void appendRecord(std::string& text, const StoredNetwork& entry) {
    text += std::to_string(entry.edgeCount());
    text += '\n';
    text += std::to_string(entry.prior());
    text += '\n';
    appendGeneral(text, entry.score(), kScorePrecision);
    text += '\n';
    text += std::to_string(entry.scores().size());
    text += '\n';
    for (const ScoreCache::Entry& pair : entry.scores()) {
        text += std::to_string(pair.prior);
        text += '\n';
        appendGeneral(text, pair.score, kScorePrecision);
        text += '\n';
    }
    for (const auto& [from, to] : entry.edges()) {
        text += std::to_string(from);
        text += ' ';
        text += std::to_string(to);
        text += '\n';
    }
}

}  // namespace

void writeMatrix(std::ostream& out, const AveragedNetwork& averaged, CanvasNet* reference,
                 std::span<const StoredNetwork* const> ascending) {
    const bool hasNodes = !averaged.nodes().empty();
    // Checked before the first write, so this failure leaves the stream untouched.
    if (hasNodes && reference == nullptr) {
        throw UserError("An averaged network without its reference network cannot be saved");
    }
    writeAveragedBlock(out, averaged);
    if (hasNodes) {
        out.precision(6);
        writeNetwork(out, *reference);
    }
    out.precision(kScorePrecision);
    std::string text = std::to_string(ascending.size());
    text += '\n';
    for (const StoredNetwork* entry : ascending) {
        appendRecord(text, *entry);
        // Passing on the text once it exceeds 65,536 characters keeps the buffer small however
        // many networks are stored.
        if (text.size() > (std::size_t{1} << 16)) {
            write(out, text);
            text.clear();
        }
    }
    // The buffer may still hold the last records, so the score lines are appended after them and
    // the final write sends both.
    for (const StoredNetwork* entry : ascending) {
        appendGeneral(text, entry->score(), kScorePrecision);
        text += '\n';
    }
    write(out, text);
}

bool saveMatrixFile(const std::filesystem::path& path, const AveragedNetwork& averaged,
                    CanvasNet* reference, std::span<const StoredNetwork* const> ascending) {
    return writeFileAtomically(
        path, [&](std::ostream& out) { writeMatrix(out, averaged, reference, ascending); });
}

std::string readMatrixText(const std::filesystem::path& path) {
    std::string text;
    // The TooLarge case needs no break because fail does not return. Failing to open and failing
    // while reading share one message.
    switch (readBoundedFile(path, kMaxFileBytes, text)) {
        case BoundedFileRead::Read:
            break;
        case BoundedFileRead::TooLarge:
            fail("the file is too large");
        case BoundedFileRead::CannotOpen:
        case BoundedFileRead::Failed:
            throw UserError("Fail to Open: can not open file " + path.string());
    }
    return text;
}

namespace {

// Every malformed token is the file error, naming what was expected.
CheckedTokenReader checked(TokenReader& in) {
    // Takes the caller's reader by reference, so the tokens consumed through the wrapper move the
    // position from which the next block is read.
    return CheckedTokenReader(in, kMalformed, CheckedTokenReader::Problem::Appended);
}

PriorSetting readPrior(CheckedTokenReader& in) {
    const std::int32_t value = in.intValue("a prior setting");
    // The unset setting is the lowest value allowed: -1 passes and -2 fails.
    if (value < kPriorUnset) {
        in.fail("a prior setting is below -1");
    }
    return value;
}

double readScore(CheckedTokenReader& in) {
    const double value = in.doubleValue("a score");
    // Text such as "nan" or "inf" may parse as a double, but a NaN cannot be ordered against other
    // scores.
    if (!std::isfinite(value)) {
        in.fail("a score is not a finite number");
    }
    return value;
}

}  // namespace

// Works strictly forward through node count, node entries, dimensions and cells, with each size
// checked before the storage that depends on it is allocated. Whether the ids fit the matrix is
// left to readReference, which knows the highest id.
AveragedNetwork MatrixReader::readAveraged() {
    CheckedTokenReader in = checked(in_);
    // A node entry takes at least eight tokens.
    const std::uint32_t nodeCount = in.count("node count", 8);
    if (nodeCount == 0) {
        return {};
    }
    AveragedNetwork::NodeTable nodes;
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        ElementId id = 0;
        std::unique_ptr<CanvasNode> node = readNodeRecord(in, true, id);
        nodes[id] = std::move(node);  // a later entry with the same id replaces the earlier
    }
    const std::uint32_t rows = in.unsignedValue("the matrix rows");
    const std::uint32_t columns = in.unsignedValue("the matrix columns");
    if (rows != columns) {
        fail("the matrix is not square");
    }
    // One operand is widened first because the product can exceed 32 bits: 70,000 by 70,000 is
    // 4,900,000,000. Checking before the allocation stops a short file from claiming a huge
    // matrix.
    if (!in.holds(std::uint64_t{rows} * columns)) {
        fail("the matrix is larger than the file");
    }
    ConfidenceMatrix matrix;
    // A cell can take two characters in the file but eight bytes as a double, so a matrix that
    // passes the check above can still need several times the file's size. Running out of memory
    // is then reported as a file error.
    try {
        matrix = ConfidenceMatrix(rows);
    } catch (const std::bad_alloc&) {
        fail("the matrix does not fit in memory");
    }
    for (double& cell : matrix.cells()) {
        cell = in.doubleValue("a confidence");
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused as well.
        if (!(cell >= 0.0 && cell <= 1.0)) {
            fail("a confidence is not between 0 and 1");
        }
    }
    return AveragedNetwork(std::move(nodes), std::move(matrix));
}

// Must follow readAveraged, whose result decides whether a reference block is present and is then
// checked against it. A null result means there were no averaged nodes; bad content throws
// instead.
std::unique_ptr<CanvasNet> MatrixReader::readReference(const AveragedNetwork& averaged) {
    if (averaged.nodes().empty()) {
        return nullptr;
    }
    auto reference = std::make_unique<CanvasNet>();
    readNetwork(in_, *reference);
    for (const auto& [id, node] : averaged.nodes()) {
        if (reference->findNode(id) == nullptr) {
            fail("the averaged node " + std::to_string(id) +
                 " is not a node of the reference network");
        }
    }
    const ConfidenceMatrix& matrix = averaged.confidence();
    const std::size_t n = matrix.dimension();
    // Ids index the rows directly from 0, so a highest id of 7 needs 8 rows. The id is widened
    // before adding 1 to avoid wrapping, and this check also ensures that the casts to ElementId
    // below lose nothing.
    if (n != std::size_t{reference->lastNodeId()} + 1) {
        fail("the matrix dimensions do not match the nodes");
    }
    const std::span<const double> cells = matrix.cells();
    for (std::size_t row = 0; row < n; ++row) {
        // Ids may have gaps, whose rows and columns must be all zero. The row is looked up once,
        // and the column only for a nonzero cell in a node's row.
        const bool rowIsNode = averaged.findNode(static_cast<ElementId>(row)) != nullptr;
        for (std::size_t column = 0; column < n; ++column) {
            if (cells[row * n + column] != 0.0 &&
                (!rowIsNode || averaged.findNode(static_cast<ElementId>(column)) == nullptr)) {
                fail("a confidence joins ids that are not averaged nodes");
            }
        }
    }
    return reference;
}

std::vector<std::unique_ptr<StoredNetwork>> MatrixReader::readRecords() {
    CheckedTokenReader in = checked(in_);
    // A record takes at least four tokens.
    const std::uint32_t recordCount = in.count("stored network count", 4);
    std::vector<std::unique_ptr<StoredNetwork>> records;
    records.reserve(recordCount);
    for (std::uint32_t r = 0; r < recordCount; ++r) {
        // An edge takes two tokens. Checking the count here bounds the later reserve, although the
        // edges themselves come after the score pairs.
        const std::uint32_t edgeCount = in.count("edge count", 2);
        auto entry = std::make_unique<StoredNetwork>();
        entry->setPrior(readPrior(in));
        in.doubleValue("a score");  // the entry's score again; the pairs below carry it
        const std::uint32_t pairCount = in.count("score count", 2);
        for (std::uint32_t p = 0; p < pairCount; ++p) {
            // Read in its own statement because C++ does not fix the order in which function
            // arguments are evaluated; reading both inside the call could swap prior and score.
            const PriorSetting prior = readPrior(in);
            entry->setScoreFor(prior, readScore(in));
        }
        std::vector<StoredNetwork::Edge> edges;
        edges.reserve(edgeCount);
        for (std::uint32_t e = 0; e < edgeCount; ++e) {
            // Read ahead of the call for the same reason, so that the first token is the edge's
            // start.
            const ElementId from = in.unsignedValue("an edge");
            edges.emplace_back(from, in.unsignedValue("an edge"));
        }
        entry->setEdges(std::move(edges));
        records.push_back(std::move(entry));
    }
    return records;
}

}  // namespace quillmap
