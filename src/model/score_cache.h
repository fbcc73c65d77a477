#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillmap {

// -1 not set, 0 "uniform prior =1", N > 0 equivalent sample size N divided by the table size.
using PriorSetting = std::int32_t;
inline constexpr PriorSetting kPriorUnset = -1;

// The unset score: the most negative double.
inline constexpr double kUnsetScore = -DBL_MAX;

// A score counts as set when it is not below -1.79769e+308.
inline bool isScoreSet(double score) {
    return !(score < -1.79769e+308);
}

// The (prior setting, score) pairs of a network, in insertion order, one per setting.
class ScoreCache {
  public:
    struct Entry {
        PriorSetting prior;
        double score;
        bool operator==(const Entry&) const = default;
    };

    ScoreCache() = default;
    // Takes the entries as they are (a stored network keeps the list it was read with).
    explicit ScoreCache(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    std::optional<double> find(PriorSetting prior) const;
    // Overwrites the entry of prior, or appends one.
    void put(PriorSetting prior, double score);
    void remove(PriorSetting prior);
    void clear() { entries_.clear(); }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool operator==(const ScoreCache&) const = default;

  private:
    std::vector<Entry> entries_;
};

}  // namespace quillmap
