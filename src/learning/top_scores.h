#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillmap {

// The best trace scores a learning run has seen under one prior setting, in descending order,
// and how many fell out of the list. Together they give the rank cutoff that defines a "high
// scoring" network: the score at a fraction of all scores seen.
class TopScores {
  public:
    static constexpr std::size_t kDefaultCapacity = 4000;

    explicit TopScores(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Takes a job's score trace. Once the list is full, a score enters only while the cutoff
    // rank still lies inside the list and only when it beats the last kept score; the others
    // count as dropped.
    void mergeTrace(const std::vector<double>& trace, double fraction);

    const std::vector<double>& scores() const { return scores_; }
    std::size_t size() const { return scores_.size(); }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t total() const { return dropped_ + scores_.size(); }
    bool empty() const { return scores_.empty(); }

    // floor(total x fraction), lowered to the last kept position; nothing while the list is
    // empty (there is no cutoff then).
    std::optional<std::size_t> rank(double fraction) const;
    // The same for a percentage level, in integer arithmetic: total x level / 100.
    std::optional<std::size_t> levelRank(int level) const;
    // The score at rank(fraction).
    std::optional<double> cutoff(double fraction) const;

  private:
    std::optional<std::size_t> clamped(std::uint64_t rank) const;

    std::size_t capacity_;
    std::vector<double> scores_;
    std::uint64_t dropped_ = 0;
    std::vector<double> entering_;  // scratch of mergeTrace
};

}  // namespace quillmap
