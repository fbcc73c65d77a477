#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmap {

// Family scores by key: a short list of integers (the prior setting, the child id and the
// sorted parent ids). Open addressing over one array of slots, the keys packed in one arena:
// a lookup hashes a few integers and compares them, and the whole cache is a handful of large
// allocations however many families it holds.
class FamilyScoreCache {
  public:
    // The cached score (nothing: the family cannot be scored), or null when the key is absent.
    const std::optional<double>* find(std::span<const std::uint32_t> key) const;
    void insert(std::span<const std::uint32_t> key, std::optional<double> score);
    void clear();
    std::size_t size() const { return used_; }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t keyAt = 0;  // arena offset of the key
        std::uint32_t keyLength = 0;
        bool occupied = false;
        std::optional<double> score;
    };

    static std::uint64_t hashOf(std::span<const std::uint32_t> key);
    bool matches(const Slot& slot, std::uint64_t hash, std::span<const std::uint32_t> key) const;
    void grow();

    std::vector<Slot> slots_;  // capacity a power of two, at most half full
    std::vector<std::uint32_t> arena_;
    std::size_t used_ = 0;
};

}  // namespace quillmap
