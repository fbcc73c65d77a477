#include "learning/top_scores.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillmap {

void TopScores::mergeTrace(const std::vector<double>& trace, double fraction) {
    if (scores_.size() < capacity_) {
        scores_.insert(scores_.end(), trace.begin(), trace.end());
    } else {
        // The last kept score of the full list; appended scores go behind it.
        const double last = scores_[capacity_ - 1];
        for (double score : trace) {
            if (!(static_cast<double>(total()) * fraction < static_cast<double>(scores_.size()))) {
                break;
            }
            if (score > last) {
                scores_.push_back(score);
            } else {
                ++dropped_;
            }
        }
    }
    std::sort(scores_.begin(), scores_.end(), std::greater<>());
    while (scores_.size() > capacity_) {
        scores_.pop_back();
        ++dropped_;
    }
}

std::optional<std::size_t> TopScores::clamped(std::uint64_t rank) const {
    if (scores_.empty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(rank, scores_.size() - 1));
}

std::optional<std::size_t> TopScores::rank(double fraction) const {
    const std::uint64_t all = total();
    const auto rank =
        all == 0 ? 0 : static_cast<std::uint64_t>(std::floor(static_cast<double>(all) * fraction));
    return clamped(rank);
}

std::optional<std::size_t> TopScores::levelRank(int level) const {
    return clamped(total() * static_cast<std::uint64_t>(std::max(level, 0)) / 100);
}

std::optional<double> TopScores::cutoff(double fraction) const {
    const std::optional<std::size_t> at = rank(fraction);
    return at ? std::optional<double>(scores_[*at]) : std::nullopt;
}

}  // namespace quillmap
