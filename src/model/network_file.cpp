#include "model/network_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "common/atomic_file.h"
#include "common/bounded_file.h"
#include "common/checked_token_reader.h"
#include "common/number_format.h"
#include "common/token_reader.h"
#include "common/user_error.h"
#include "model/canvas_node.h"
#include "model/network_edits.h"
#include "model/node_record.h"
#include "model/node_states.h"

namespace quillmap {

namespace {

constexpr const char* kSaveFailed = "fail on save";
constexpr const char* kOpenFailed = "fail on open";
constexpr const char* kNodeRefused = "Error occurs during contructing nodes.";
constexpr const char* kMalformed = "Error in the network file";

constexpr int kScorePrecision = 30;

// Adds parent -> child as read. An edge that an end refuses (a parent without children, a
// loop on it) or that the network refuses is dropped; it is gone, detached from both ends,
// before this returns, so that the child's parent list never holds a half-joined edge.
void addReadEdge(CanvasNet& net, BnNode& parent, BnNode& child, float weight) {
    auto edge = std::make_unique<CanvasEdge>(weight, 0.1, true);
    if (edge->setTo(&child) && edge->setFrom(&parent)) {
        addNetworkEdge(net, std::move(edge));
    }
}

template <typename Integer>
void appendInteger(std::string& text, Integer value) {
    text += std::to_string(value);
}

// The node's parents and expert CPD as text.
void appendParentBlock(std::string& text, const BnNode& node, int precision) {
    appendInteger(text, node.id());
    text += ' ';
    appendInteger(text, node.inList().size());
    text += '\n';
    for (const GraphEdge* edge : node.inList()) {
        appendInteger(text, edge->from()->id());
        text += ' ';
        appendGeneral(text, static_cast<double>(edge->weight()), precision);
        text += '\n';
    }
    if (node.tables.expertCpd) {
        node.tables.expertCpd->appendText(text, precision);
    } else {
        text += "0\n\n";  // no table to store: the empty table's form
    }
}

std::string cellsText(std::uint64_t cells) {
    return std::to_string(cells) + (cells == 1 ? " cell" : " cells");
}

// The tables of the network hold at most kMaxNetworkCells cells, so that the file reads back.
void checkTableCells(const CanvasNet& net) {
    std::uint64_t total = 0;
    const BnNode* largest = nullptr;
    for (const BnNode* node : net.bnNodes()) {
        const std::uint64_t cells = node->familyCells();
        total = std::min(total + cells, BnNode::kSaturatedCells);
        if (largest == nullptr || cells > largest->familyCells()) {
            largest = node;
        }
    }
    if (total > kMaxNetworkCells) {
        throw UserError(std::string(kSaveFailed) + ": the tables of the network hold " +
                        cellsText(total) + " (node " + largest->name + " alone " +
                        cellsText(largest->familyCells()) + "), more than the " +
                        std::to_string(kMaxNetworkCells) + " a network file may hold");
    }
}

// Writes text to out, counting the bytes of the file so far.
void writeCounted(std::ostream& out, const std::string& text, std::uint64_t& written) {
    written += text.size();
    if (written > kMaxNetworkFileBytes) {
        throw UserError(std::string(kSaveFailed) + ": the network file would pass " +
                        std::to_string(kMaxNetworkFileBytes >> 20) +
                        " MiB, more than a network file may hold");
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Reads the tokens of a network; every malformed or missing token is the one file error.
class NetworkReader {
  public:
    explicit NetworkReader(TokenReader& in)
        : in_(in, kMalformed, CheckedTokenReader::Problem::Omitted) {}

    void read(CanvasNet& net) {
        const bool hasLayout = in_.flag("the layout flag");
        const std::uint32_t nodeCount = in_.count("node count");
        for (std::uint32_t i = 0; i < nodeCount; ++i) {
            readNode(net, hasLayout, i);
        }
        if (!net.idsCompact()) {
            fail();
        }
        for (const BnNode* node : net.bnNodes()) {
            cells_ += node->familyCells();
        }
        for (std::uint32_t i = 0; i < nodeCount; ++i) {
            readParents(net);
        }
        readScores(net);
    }

  private:
    [[noreturn]] void fail() const { in_.fail({}); }

    PriorSetting readPrior() {
        const std::int32_t prior = in_.intValue("a prior setting");
        if (prior < kPriorUnset) {
            fail();
        }
        return prior;
    }

    void readNode(CanvasNet& net, bool hasLayout, std::uint32_t index) {
        ElementId storedId = 0;  // nodes are numbered in file order instead
        std::unique_ptr<CanvasNode> node = readNodeRecord(in_, hasLayout, storedId);
        if (!hasLayout) {
            // Without a layout the nodes go down the diagonal, 50 apart.
            const std::int64_t place = std::min<std::int64_t>(
                100 + 50 * std::int64_t{index}, std::numeric_limits<std::int32_t>::max());
            node->x = static_cast<std::int32_t>(place);
            node->y = static_cast<std::int32_t>(place);
        }
        // Limits that do not fit the states leave the node without a discretizer, which binding
        // data reports.
        createDiscretizer(*node);
        if (!addNetworkNode(net, std::move(node))) {
            throw UserError(kNodeRefused);
        }
    }

    void readParents(CanvasNet& net) {
        BnNode* node = net.findBnNode(in_.unsignedValue("a node id"));
        if (node == nullptr) {
            fail();
        }
        const std::uint32_t parentCount = in_.count("parent count");
        for (std::uint32_t p = 0; p < parentCount; ++p) {
            BnNode* parent = net.findBnNode(in_.unsignedValue("a parent id"));
            const double weight = in_.doubleValue("an edge weight");
            if (parent == nullptr || (std::isfinite(weight) && std::fabs(weight) > FLT_MAX)) {
                fail();
            }
            // The node's CPD, rebuilt with this parent, must still be spelt out in the text, and
            // the tables must stay within what a network may hold, before it is built.
            const std::uint64_t before = node->familyCells();
            const std::uint64_t after = node->familyCells(parent);
            if (cells_ - before + after > kMaxNetworkCells) {
                throw UserError(std::string(kMalformed) + ": the table of node " + node->name +
                                " would hold " + cellsText(after) + ", and the tables of a " +
                                "network may hold at most " + cellsText(kMaxNetworkCells) +
                                " in all");
            }
            if (!in_.holds(after)) {
                fail();
            }
            addReadEdge(net, *parent, *node, static_cast<float>(weight));
            cells_ = cells_ - before + node->familyCells();
        }
        if (!node->tables.expertCpd || !node->tables.expertCpd->readText(in_.tokens())) {
            fail();
        }
    }

    // The cache comes back in the order it was written, and an unset current score is not
    // taken for a score: reading gives the score state that was written.
    void readScores(CanvasNet& net) {
        net.priorSetting = readPrior();
        net.currentScore = in_.doubleValue("the current score");
        // Files written without a score cache end here.
        if (!in_.atLineEnd()) {
            const std::uint32_t entries = in_.count("score count");
            for (std::uint32_t e = 0; e < entries; ++e) {
                const PriorSetting prior = readPrior();
                net.cacheScore(prior, in_.doubleValue("a score"));
            }
        }
        if (isScoreSet(net.currentScore) && !net.scoreCache.find(net.priorSetting)) {
            net.cacheScore(net.priorSetting, net.currentScore);
        }
    }

    CheckedTokenReader in_;
    std::uint64_t cells_ = 0;  // of every node's table as the edges read so far make it
};

}  // namespace

void writeNetwork(std::ostream& out, CanvasNet& net) {
    bool compacted = false;
    try {
        compacted = compactIds(net);
    } catch (const UserError&) {
        compacted = false;
    }
    // A name must come back as one token: an empty one, or one with white space in it, would
    // shift every field read after it.
    bool namesReadBack = true;
    for (const BnNode* node : net.bnNodes()) {
        namesReadBack = namesReadBack && !node->name.empty() &&
                        std::none_of(node->name.begin(), node->name.end(), isTokenSeparator);
    }
    if (!compacted || !namesReadBack) {
        throw UserError(kSaveFailed);
    }
    checkTableCells(net);
    const int precision = static_cast<int>(out.precision());
    std::uint64_t written = 0;
    std::string text = "1\n";
    appendInteger(text, net.nodeCount());
    text += '\n';
    for (const BnNode* node : net.bnNodes()) {
        appendNodeRecord(text, *node, node->id(), precision);
    }
    writeCounted(out, text, written);
    for (const BnNode* node : net.bnNodes()) {
        text.clear();
        appendParentBlock(text, *node, precision);
        writeCounted(out, text, written);
    }

    text.clear();
    appendInteger(text, net.priorSetting);
    text += '\n';
    out.precision(kScorePrecision);
    appendGeneral(text, net.currentScore, kScorePrecision);
    text += ' ';
    appendInteger(text, net.scoreCache.size());
    text += '\n';
    for (const ScoreCache::Entry& entry : net.scoreCache.entries()) {
        appendInteger(text, entry.prior);
        text += '\n';
        appendGeneral(text, entry.score, kScorePrecision);
        text += '\n';
    }
    writeCounted(out, text, written);
}

void readNetwork(TokenReader& in, CanvasNet& net) {
    NetworkReader(in).read(net);
}

void readNetwork(std::string_view text, CanvasNet& net) {
    TokenReader in(text);
    readNetwork(in, net);
}

std::unique_ptr<CanvasNet> readNetworkFile(const std::filesystem::path& path) {
    std::string text;
    switch (readBoundedFile(path, kMaxNetworkFileBytes, text)) {
        case BoundedFileRead::Read:
            break;
        case BoundedFileRead::TooLarge:
            throw UserError(kMalformed);
        case BoundedFileRead::CannotOpen:
        case BoundedFileRead::Failed:
            throw UserError(kOpenFailed);
    }
    auto net = std::make_unique<CanvasNet>();
    readNetwork(text, *net);
    return net;
}

bool saveNetwork(CanvasNet& net, const std::filesystem::path& pathWithoutExtension) {
    std::filesystem::path target = pathWithoutExtension;
    target += ".bn";
    return writeFileAtomically(target, [&net](std::ostream& out) { writeNetwork(out, net); });
}

}  // namespace quillmap
