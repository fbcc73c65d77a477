#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmap {

// When a greedy climb with missing values estimates its parameters again.
//   EachMove:  after every move that changes a family with missing values (and every 15
//              moves): each such move pays a re-estimation and a full evaluation of every
//              candidate family, so a climb costs about n^2 family scores per move.
//   Converged: structural EM. The climb moves on the expected counts of fixed parameters
//              until no move improves, then re-estimates and climbs on; it ends when a
//              re-estimation leaves no improving move or the exact score stops rising
//              (by more than 0.5 log units). The networks it keeps get their exact score
//              (EM on their structure) at the end.
// On complete data no score depends on the parameters, and both make the same moves.
enum class ReestimationPolicy { EachMove, Converged };

// Up to this many nodes a run re-estimates after each move unless told otherwise.
inline constexpr std::size_t kEachMoveNodeLimit = 100;

inline ReestimationPolicy defaultReestimationPolicy(std::size_t nodeCount) {
    return nodeCount <= kEachMoveNodeLimit ? ReestimationPolicy::EachMove
                                           : ReestimationPolicy::Converged;
}

// The names of the command line and of the progress files: "each-move", "converged".
inline std::string_view policyName(ReestimationPolicy policy) {
    return policy == ReestimationPolicy::EachMove ? "each-move" : "converged";
}

inline std::optional<ReestimationPolicy> policyNamed(std::string_view name) {
    if (name == "each-move") {
        return ReestimationPolicy::EachMove;
    }
    if (name == "converged") {
        return ReestimationPolicy::Converged;
    }
    return std::nullopt;
}

}  // namespace quillmap
