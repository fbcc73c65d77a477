#include "learning/top_scores.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillmap {

void TopScores::mergeTrace(const std::vector<double>& trace, double fraction) {
    entering_.clear();
    if (scores_.size() < capacity_) {
        entering_.assign(trace.begin(), trace.end());
    } else {
        // The last kept score of the full list; scores go in only above it, and only while the
        // cutoff rank lies inside the list as it grows.
        const double last = scores_[capacity_ - 1];
        std::size_t size = scores_.size();
        for (double score : trace) {
            if (!(static_cast<double>(dropped_ + size) * fraction < static_cast<double>(size))) {
                break;
            }
            if (score > last) {
                entering_.push_back(score);
                ++size;
            } else {
                ++dropped_;
            }
        }
    }
    if (entering_.empty()) {
        return;
    }
    // A climb's trace mostly rises, so reversed it is usually in order already.
    if (std::is_sorted(entering_.begin(), entering_.end())) {
        std::reverse(entering_.begin(), entering_.end());
    } else {
        std::sort(entering_.begin(), entering_.end(), std::greater<>());
    }
    // One merge of two ordered runs instead of sorting the whole list again.
    const auto middle = static_cast<std::ptrdiff_t>(scores_.size());
    scores_.insert(scores_.end(), entering_.begin(), entering_.end());
    std::inplace_merge(scores_.begin(), scores_.begin() + middle, scores_.end(), std::greater<>());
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
