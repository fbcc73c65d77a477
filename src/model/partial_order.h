#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "model/bayes_net.h"

namespace quillmap {

// A structure change, as the partial order judges it. The codes are shared with the search
// moves.
enum class EdgeChange : std::int32_t { AddEdge = 0, DeleteEdge = 1, ReverseEdge = 2 };

// Whether the network's partial order rules out the change of the edge from -> to: adding a
// forbidden edge, deleting a required one, or reversing a required edge or one whose reverse is
// forbidden. Names are compared byte for byte. Allocates nothing; with no pairs loaded it costs
// two emptiness tests.
bool forbids(const BayesNet& net, const BnNode& from, const BnNode& to, EdgeChange change);

// Appends the pairs of an order file to the network's lists. False for an empty path, and for
// a file that ends inside a block (both lists are then emptied, earlier pairs included) or holds
// an absurd number of pairs. An unopenable file adds nothing and counts as loaded; a count that
// is not a number ends the reading, keeping what was read.
bool loadPartialOrder(BayesNet& net, const std::filesystem::path& path);

// Some edge of the network is forbidden or required.
bool hasOrderConflict(const BayesNet& net);

void clearPartialOrder(BayesNet& net);

// The network's pairs in hashed sets, for callers that test many changes against lists too long
// to scan each time (a structure search). A snapshot: build it again after the lists change.
class PartialOrderIndex {
  public:
    explicit PartialOrderIndex(const BayesNet& net);

    bool forbids(const BnNode& from, const BnNode& to, EdgeChange change) const;

  private:
    struct PairHash {
        using is_transparent = void;
        std::size_t operator()(const std::pair<std::string_view, std::string_view>& pair) const;
        std::size_t operator()(const NamePair& pair) const {
            return (*this)(std::pair<std::string_view, std::string_view>(pair.first, pair.second));
        }
    };
    struct PairEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return std::string_view(a.first) == std::string_view(b.first) &&
                   std::string_view(a.second) == std::string_view(b.second);
        }
    };
    using PairSet = std::unordered_set<NamePair, PairHash, PairEqual>;

    static bool contains(const PairSet& set, std::string_view from, std::string_view to);

    PairSet forbidden_;
    PairSet required_;
};

}  // namespace quillmap
