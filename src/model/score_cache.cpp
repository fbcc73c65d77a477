/*
 * Serves scores by linear scan over the entry list; find and put act on the first entry with the
 * setting, while remove drops every match, so a list that was handed over with repeats is still
 * cleared of that setting.
 */
#include "model/score_cache.h"

#include <algorithm>

namespace quillmap {

std::optional<double> ScoreCache::find(PriorSetting prior) const {
    for (const Entry& entry : entries_) {
        if (entry.prior == prior) {
            return entry.score;
        }
    }
    return std::nullopt;
}

void ScoreCache::put(PriorSetting prior, double score) {
    for (Entry& entry : entries_) {
        if (entry.prior == prior) {
            entry.score = score;
            return;
        }
    }
    entries_.push_back({prior, score});
}

void ScoreCache::remove(PriorSetting prior) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [prior](const Entry& e) { return e.prior == prior; }),
                   entries_.end());
}

}  // namespace quillmap
