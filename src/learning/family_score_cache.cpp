/*
 * Stores and finds scores by integer key with linear probing. Both find and insert walk from the
 * slot the hash selects until they meet the key or a free slot. insert grows the table beforehand,
 * so a free slot remains and the walk ends.
 */
#include "learning/family_score_cache.h"

#include <algorithm>

namespace quillmap {

std::uint64_t FamilyScoreCache::hashOf(std::span<const std::uint32_t> key) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
    for (std::uint32_t v : key) {
        h ^= v;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
}

bool FamilyScoreCache::matches(const Slot& slot, std::uint64_t hash,
                               std::span<const std::uint32_t> key) const {
    // The cheap hash and length tests come first; the arena is read only for a likely match, and
    // that comparison settles hash collisions.
    return slot.hash == hash && slot.keyLength == key.size() &&
           std::equal(key.begin(), key.end(),
                      arena_.begin() + static_cast<std::ptrdiff_t>(slot.keyAt));
}

// The returned pointer refers into slots_, so an insert that grows the table, or clear,
// invalidates it.
const std::optional<double>* FamilyScoreCache::find(std::span<const std::uint32_t> key) const {
    if (slots_.empty()) {
        return nullptr;
    }
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.occupied) {
            return nullptr;
        }
        if (matches(slot, hash, key)) {
            return &slot.score;
        }
    }
}

void FamilyScoreCache::insert(std::span<const std::uint32_t> key, std::optional<double> score) {
    // With 1024 slots, the 512th key still fits (2 * 512 = 1024) and the 513th doubles the table.
    if (2 * (used_ + 1) > slots_.size()) {
        grow();
    }
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i].occupied; i = (i + 1) & mask) {
        if (matches(slots_[i], hash, key)) {
            slots_[i].score = score;
            return;
        }
    }
    Slot& slot = slots_[i];
    slot.occupied = true;
    slot.hash = hash;
    slot.keyAt = arena_.size();
    slot.keyLength = static_cast<std::uint32_t>(key.size());
    slot.score = score;
    arena_.insert(arena_.end(), key.begin(), key.end());
    ++used_;
}

void FamilyScoreCache::clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    arena_.clear();
    used_ = 0;
}

void FamilyScoreCache::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(1024, 2 * old.size()), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.occupied) {
            // The stored hash places the slot again without reading its key, and the keyAt offsets
            // stay valid because the arena does not move.
            std::size_t i = slot.hash & mask;
            while (slots_[i].occupied) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
        }
    }
}

}  // namespace quillmap
