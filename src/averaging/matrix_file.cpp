#include "averaging/matrix_file.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <new>

#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/user_error.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

constexpr int kScorePrecision = 30;
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
constexpr const char* kMalformed = "Error in the averaged network file: ";

[[noreturn]] void fail(const std::string& what) {
    throw UserError(kMalformed + what);
}

void appendNodeEntry(std::string& text, ElementId id, const CanvasNode& node) {
    text += std::to_string(node.x);
    text += ' ';
    text += std::to_string(node.y);
    text += '\n';
    text += std::to_string(id);
    text += ' ';
    text += node.name;
    text += node.noParents() ? " 1" : " 0";
    text += node.noChildren() ? " 1" : " 0";
    text += node.linearParent ? " 1\n" : " 0\n";
    text += std::to_string(node.states.size());
    text += '\n';
    for (const std::string& state : node.states) {
        text += state;
        text += ' ';
    }
    text += '\n';
    text += std::to_string(node.limits.size());
    text += '\n';
    for (const double limit : node.limits) {
        appendGeneral(text, limit);
        text += ' ';
    }
    text += '\n';
    text += std::to_string(node.dataType);
    text += "\n\n";
}

void write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeAveragedBlock(std::ostream& out, const AveragedNetwork& averaged) {
    std::string text = std::to_string(averaged.nodes().size());
    text += '\n';
    if (averaged.nodes().empty()) {
        write(out, text);
        return;
    }
    for (const auto& [id, node] : averaged.nodes()) {
        appendNodeEntry(text, id, *node);
    }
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
            appendGeneral(text, cells[row * n + column]);
            text += ' ';
        }
        text += '\n';
        write(out, text);
    }
}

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
        if (text.size() > (std::size_t{1} << 16)) {
            write(out, text);
            text.clear();
        }
    }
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
    const std::string cannotOpen = "Fail to Open: can not open file " + path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw UserError(cannotOpen);
    }
    std::string text;
    constexpr std::size_t kChunk = 64 * 1024;
    std::string chunk(kChunk, '\0');
    while (in.read(chunk.data(), kChunk) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        if (text.size() + got > kMaxFileBytes) {
            fail("the file is too large");
        }
        text.append(chunk.data(), got);
    }
    if (in.bad()) {
        throw UserError(cannotOpen);
    }
    return text;
}

namespace {

// Token reads that turn anything missing or malformed into the file error.
class Tokens {
  public:
    explicit Tokens(TokenReader& in) : in_(in) {}

    std::uint32_t unsignedValue(const char* what) {
        std::uint32_t value = 0;
        if (!in_.readUnsigned(value)) {
            fail(std::string("expected ") + what);
        }
        return value;
    }
    std::int32_t intValue(const char* what) {
        std::int32_t value = 0;
        if (!in_.readInt(value)) {
            fail(std::string("expected ") + what);
        }
        return value;
    }
    double doubleValue(const char* what) {
        double value = 0.0;
        if (!in_.readDouble(value)) {
            fail(std::string("expected ") + what);
        }
        return value;
    }
    std::string_view token(const char* what) {
        std::string_view value;
        if (!in_.next(value)) {
            fail(std::string("expected ") + what);
        }
        return value;
    }
    // A count of items that each take at least one token: more than the text can hold is
    // refused before anything is sized by it.
    std::uint32_t count(const char* what, std::uint64_t tokensPerItem = 1) {
        const std::uint32_t value = unsignedValue(what);
        if (!holds(std::uint64_t{value} * tokensPerItem)) {
            fail(std::string("the ") + what + " is larger than the file");
        }
        return value;
    }
    // Whether n more tokens can follow: each takes a byte and a separator.
    bool holds(std::uint64_t n) const { return n <= (in_.remaining() + 1) / 2; }
    PriorSetting prior() {
        const std::int32_t value = intValue("a prior setting");
        if (value < kPriorUnset) {
            fail("a prior setting is below -1");
        }
        return value;
    }
    double score() {
        const double value = doubleValue("a score");
        if (!std::isfinite(value)) {
            fail("a score is not a finite number");
        }
        return value;
    }
    bool atLineEnd() const { return in_.atLineEnd(); }

  private:
    TokenReader& in_;
};

std::unique_ptr<CanvasNode> readNodeEntry(Tokens& in, ElementId& id) {
    auto node = std::make_unique<CanvasNode>();
    node->x = in.intValue("a node position");
    node->y = in.intValue("a node position");
    id = in.unsignedValue("a node id");
    node->name = std::string(in.token("a node name"));
    node->setNoParents(in.unsignedValue("a node flag") != 0);
    // Older records end after noParents, or after noChildren.
    if (!in.atLineEnd()) {
        node->setNoChildren(in.unsignedValue("a node flag") != 0);
        if (!in.atLineEnd()) {
            const std::uint32_t linear = in.unsignedValue("a node flag");
            if (linear > 1) {
                fail("a node flag is not 0 or 1");
            }
            node->linearParent = linear == 1;
        }
    }
    const std::uint32_t stateCount = in.count("state count");
    for (std::uint32_t s = 0; s < stateCount; ++s) {
        node->states.emplace_back(in.token("a state name"));
    }
    const std::uint32_t limitCount = in.count("limit count");
    for (std::uint32_t l = 0; l < limitCount; ++l) {
        node->limits.push_back(in.doubleValue("a limit"));
    }
    node->dataType = in.intValue("a data type");
    return node;
}

}  // namespace

AveragedNetwork MatrixReader::readAveraged() {
    Tokens in(in_);
    // A node entry takes at least eight tokens.
    const std::uint32_t nodeCount = in.count("node count", 8);
    if (nodeCount == 0) {
        return {};
    }
    AveragedNetwork::NodeTable nodes;
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        ElementId id = 0;
        std::unique_ptr<CanvasNode> node = readNodeEntry(in, id);
        nodes[id] = std::move(node);  // a later entry with the same id replaces the earlier
    }
    const std::uint32_t rows = in.unsignedValue("the matrix rows");
    const std::uint32_t columns = in.unsignedValue("the matrix columns");
    if (rows != columns) {
        fail("the matrix is not square");
    }
    if (!in.holds(std::uint64_t{rows} * columns)) {
        fail("the matrix is larger than the file");
    }
    ConfidenceMatrix matrix;
    try {
        matrix = ConfidenceMatrix(rows);
    } catch (const std::bad_alloc&) {
        fail("the matrix does not fit in memory");
    }
    for (double& cell : matrix.cells()) {
        cell = in.doubleValue("a confidence");
        if (!(cell >= 0.0 && cell <= 1.0)) {
            fail("a confidence is not between 0 and 1");
        }
    }
    return AveragedNetwork(std::move(nodes), std::move(matrix));
}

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
    if (n != std::size_t{reference->lastNodeId()} + 1) {
        fail("the matrix dimensions do not match the nodes");
    }
    const std::span<const double> cells = matrix.cells();
    for (std::size_t row = 0; row < n; ++row) {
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
    Tokens in(in_);
    // A record takes at least four tokens.
    const std::uint32_t recordCount = in.count("stored network count", 4);
    std::vector<std::unique_ptr<StoredNetwork>> records;
    records.reserve(recordCount);
    for (std::uint32_t r = 0; r < recordCount; ++r) {
        const std::uint32_t edgeCount = in.count("edge count", 2);
        auto entry = std::make_unique<StoredNetwork>();
        entry->setPrior(in.prior());
        in.doubleValue("a score");  // the entry's score again; the pairs below carry it
        const std::uint32_t pairCount = in.count("score count", 2);
        for (std::uint32_t p = 0; p < pairCount; ++p) {
            const PriorSetting prior = in.prior();
            entry->setScoreFor(prior, in.score());
        }
        std::vector<StoredNetwork::Edge> edges;
        edges.reserve(edgeCount);
        for (std::uint32_t e = 0; e < edgeCount; ++e) {
            const ElementId from = in.unsignedValue("an edge");
            edges.emplace_back(from, in.unsignedValue("an edge"));
        }
        entry->setEdges(std::move(edges));
        records.push_back(std::move(entry));
    }
    return records;
}

}  // namespace quillmap
