/*
 * Reads required and forbidden edges, given as pairs of node names, and answers whether they rule
 * out adding, deleting or reversing an edge. loadPartialOrder appends the pairs of a file to the
 * two lists in the network. The free function forbids scans these lists, while PartialOrderIndex
 * builds hash sets from them for repeated questions. Both go through judge, so the rule for each
 * change is written once.
 */
#include "model/partial_order.h"

#include <functional>
#include <vector>

#include "common/bounded_file.h"
#include "common/text.h"
#include "common/token_reader.h"

namespace quillmap {

namespace {

// Order files are short lists of names; anything near these sizes is not one.
constexpr std::uintmax_t kMaxOrderFileBytes = 64u << 20;
// Bounds both lists together. A block pairs every from name with every to name, so 10,000 names on
// each side would already make 100 million pairs from a small file.
constexpr std::size_t kMaxPairs = 4'000'000;

bool listed(const std::vector<NamePair>& pairs, std::string_view from, std::string_view to) {
    for (const NamePair& pair : pairs) {
        if (pair.first == from && pair.second == to) {
            return true;
        }
    }
    return false;
}

// True means the change is refused. The callback looks in the required list when its first
// argument is true, otherwise in the forbidden one. With B to A forbidden, reversing A to B is
// refused even where deleting A to B would be allowed.
template <typename Contains>
bool judge(EdgeChange change, std::string_view from, std::string_view to, Contains&& contains) {
    switch (change) {
        case EdgeChange::AddEdge:
            return contains(false, from, to);
        case EdgeChange::DeleteEdge:
            return contains(true, from, to);
        case EdgeChange::ReverseEdge:
            // The edge may not go, and its reverse may not come.
            return contains(true, from, to) || contains(false, to, from);
    }
    return false;
}

enum class NamesRead { Read, NotANumber, Ended };

// A count, then that many names in upper case. Names are taken one by one, so a count larger
// than the file costs nothing before the file runs out.
NamesRead readNames(TokenReader& reader, std::vector<std::string>& names) {
    // A failed readUnsigned would not tell the end of the text from a word that is no number, and
    // loadPartialOrder treats the two differently.
    if (reader.atEnd()) {
        return NamesRead::Ended;
    }
    std::uint32_t count = 0;
    if (!reader.readUnsigned(count)) {
        return NamesRead::NotANumber;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view name;
        if (!reader.next(name)) {
            return NamesRead::Ended;
        }
        // Pairs are compared exactly with node names, so only nodes named in upper case can match.
        names.push_back(toUpperAscii(name));
    }
    return NamesRead::Read;
}

bool discardOrder(BayesNet& net) {
    clearPartialOrder(net);
    return false;
}

}  // namespace

bool forbids(const BayesNet& net, const BnNode& from, const BnNode& to, EdgeChange change) {
    if (net.forbiddenEdges.empty() && net.requiredEdges.empty()) {
        return false;
    }
    return judge(change, from.name, to.name,
                 [&](bool required, std::string_view a, std::string_view b) {
                     return listed(required ? net.requiredEdges : net.forbiddenEdges, a, b);
                 });
}

// New pairs go behind those already held. A truncated file or too many pairs empties both lists,
// including what they held before the call; an empty path or a failed read leaves them as they
// were.
bool loadPartialOrder(BayesNet& net, const std::filesystem::path& path) {
    if (path.empty()) {
        return false;
    }
    std::string text;
    switch (readBoundedFile(path, kMaxOrderFileBytes, text)) {
        case BoundedFileRead::Read:
            break;
        case BoundedFileRead::CannotOpen:
            return true;
        case BoundedFileRead::TooLarge:
        case BoundedFileRead::Failed:
            return false;
    }

    TokenReader reader(text);
    std::uint32_t blocks = 0;
    if (!reader.readUnsigned(blocks)) {
        return true;
    }
    std::vector<std::string> fromNames;
    std::vector<std::string> toNames;
    for (std::uint32_t block = 0; block < blocks; ++block) {
        std::string_view type;
        if (!reader.next(type)) {
            return discardOrder(net);
        }
        // Only these two words, spelt exactly so, name a list; other blocks are read and ignored.
        std::vector<NamePair>* target = type == "required"    ? &net.requiredEdges
                                        : type == "voilation" ? &net.forbiddenEdges
                                                              : nullptr;
        fromNames.clear();
        toNames.clear();
        for (std::vector<std::string>* names : {&fromNames, &toNames}) {
            switch (readNames(reader, *names)) {
                case NamesRead::Read:
                    break;
                case NamesRead::NotANumber:
                    // A bad count ends the reading: this block adds nothing, but the pairs of
                    // earlier blocks stay.
                    return true;
                case NamesRead::Ended:
                    return discardOrder(net);
            }
        }
        if (target == nullptr) {
            continue;
        }
        const std::size_t total = net.forbiddenEdges.size() + net.requiredEdges.size();
        // Dividing avoids an overflow of the product. With 3,999,990 pairs held and 3 from names,
        // 10 / 3 leaves room for 3 to names; a fourth would make 12 pairs and is refused. The
        // first test keeps kMaxPairs - total from wrapping below zero.
        if (total > kMaxPairs ||
            (!fromNames.empty() && toNames.size() > (kMaxPairs - total) / fromNames.size())) {
            return discardOrder(net);
        }
        for (const std::string& from : fromNames) {
            for (const std::string& to : toNames) {
                target->emplace_back(from, to);
            }
        }
    }
    return true;
}

bool hasOrderConflict(const BayesNet& net) {
    if (net.forbiddenEdges.empty() && net.requiredEdges.empty()) {
        return false;
    }
    for (const CanvasEdge* edge : net.canvasEdges()) {
        const auto* from = static_cast<const BnNode*>(edge->from());
        const auto* to = static_cast<const BnNode*>(edge->to());
        if (from != nullptr && to != nullptr &&
            (forbids(net, *from, *to, EdgeChange::AddEdge) ||
             forbids(net, *from, *to, EdgeChange::DeleteEdge))) {
            return true;
        }
    }
    return false;
}

void clearPartialOrder(BayesNet& net) {
    net.forbiddenEdges.clear();
    net.requiredEdges.clear();
}

std::size_t PartialOrderIndex::PairHash::operator()(
    const std::pair<std::string_view, std::string_view>& pair) const {
    const std::size_t first = std::hash<std::string_view>{}(pair.first);
    const std::size_t second = std::hash<std::string_view>{}(pair.second);
    // The mix depends on the order, so (A, B) and (B, A) normally differ; a plain XOR would give
    // both the same value, and 0 for any (A, A).
    return first ^ (second + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
}

// The sets reflect the lists at construction, so build a new index after the lists change.
PartialOrderIndex::PartialOrderIndex(const BayesNet& net)
    : forbidden_(net.forbiddenEdges.begin(), net.forbiddenEdges.end()),
      required_(net.requiredEdges.begin(), net.requiredEdges.end()) {}

bool PartialOrderIndex::contains(const PairSet& set, std::string_view from, std::string_view to) {
    return !set.empty() &&
           set.find(std::pair<std::string_view, std::string_view>(from, to)) != set.end();
}

bool PartialOrderIndex::forbids(const BnNode& from, const BnNode& to, EdgeChange change) const {
    return judge(change, from.name, to.name,
                 [&](bool required, std::string_view a, std::string_view b) {
                     return contains(required ? required_ : forbidden_, a, b);
                 });
}

}  // namespace quillmap
