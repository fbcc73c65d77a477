/*
 * Keeps scored network structures in a heap whose top is the lowest score, so weak entries can be
 * pruned cheaply. addToStore offers one entry at a time, while mergeIntoStore combines two stores;
 * both drop entries by score window and size limit and fold repeated structures into one. Each
 * slot carries an arrival stamp that settles equal scores, and below turns score and stamp into
 * the order used for heaping and sorting. Code that changes a score inside the heap has to restore
 * the heap order before the next push or pop.
 */
#include "averaging/network_store.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace quillmap {

namespace {

// A NaN score would break the heap's ordering; it ranks lowest.
double rankOf(const StoredNetwork& entry) {
    const double score = entry.score();
    return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
}

// No score window while prior settings are mixed.
double windowFor(PriorSetting selectedPrior) {
    return selectedPrior == kPriorUnset ? DBL_MAX : kKeepWindow;
}

}  // namespace

// The standard heap functions keep the greatest element in front, so calling the higher score
// "below" brings the lowest to the top. Of -10 and -12, -10 is below and -12 comes out first; on a
// tie the earlier stamp comes out first.
bool NetworkStore::below(const Slot& a, const Slot& b) {
    const double ra = rankOf(*a.entry);
    const double rb = rankOf(*b.entry);
    return ra > rb || (ra == rb && a.stamp > b.stamp);
}

void NetworkStore::pushSlot(Slot slot) {
    heap_.push_back(std::move(slot));
    std::push_heap(heap_.begin(), heap_.end(), below);
}

// pop_heap swaps the top to the back of the vector, from where it can be moved out. The heap must
// not be empty.
NetworkStore::Slot NetworkStore::popSlot() {
    std::pop_heap(heap_.begin(), heap_.end(), below);
    Slot slot = std::move(heap_.back());
    heap_.pop_back();
    return slot;
}

void NetworkStore::reheap() {
    std::make_heap(heap_.begin(), heap_.end(), below);
}

// A null entry is ignored and uses up no stamp.
void NetworkStore::push(std::unique_ptr<StoredNetwork> entry) {
    if (entry) {
        pushSlot({std::move(entry), nextStamp_++});
    }
}

std::unique_ptr<StoredNetwork> NetworkStore::pop() {
    return heap_.empty() ? nullptr : popSlot().entry;
}

std::vector<const StoredNetwork*> NetworkStore::ascending() const {
    std::vector<const Slot*> slots;
    slots.reserve(heap_.size());
    for (const Slot& slot : heap_) {
        slots.push_back(&slot);
    }
    // Sorts pointers so that the heap itself stays as it is. Swapping the arguments of below turns
    // its highest-first order into lowest-first.
    std::sort(slots.begin(), slots.end(),
              [](const Slot* a, const Slot* b) { return below(*b, *a); });
    std::vector<const StoredNetwork*> entries;
    entries.reserve(slots.size());
    for (const Slot* slot : slots) {
        entries.push_back(slot->entry.get());
    }
    return entries;
}

std::vector<std::unique_ptr<StoredNetwork>> NetworkStore::takeAscending() {
    std::vector<Slot> slots = std::move(heap_);
    heap_.clear();
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return below(b, a); });
    std::vector<std::unique_ptr<StoredNetwork>> entries;
    entries.reserve(slots.size());
    for (Slot& slot : slots) {
        entries.push_back(std::move(slot.entry));
    }
    return entries;
}

// Sorting by below itself gives the highest score first and, among equal scores, the latest
// arrival first.
std::vector<NetworkStore::Slot> NetworkStore::takeDescending() {
    std::vector<Slot> slots = std::move(heap_);
    heap_.clear();
    std::sort(slots.begin(), slots.end(), below);
    return slots;
}

bool addToStore(NetworkStore& heap, std::unique_ptr<StoredNetwork> entry, double& best,
                PriorSetting selectedPrior) {
    // Until the store is full there is no lowest kept score to beat, so the floor starts at the
    // lowest finite double.
    double threshold = heap.size() >= kStoreLimit ? heap.top()->score() : -DBL_MAX;
    const double score = entry->score();
    const bool rose = score > best;
    if (rose) {
        best = score;
    }
    threshold = std::max(threshold, best - windowFor(selectedPrior));
    // The window's lower edge moves up only with a new best, so only then can held entries fall
    // out of it. The strict comparison keeps an entry that lies exactly on the threshold.
    if (rose) {
        while (!heap.empty() && heap.top()->score() < threshold) {
            heap.popSlot();
        }
    }
    if (score < threshold) {
        return false;
    }

    // The first match in ascending order, as popping the heap would meet it.
    NetworkStore::Slot* match = nullptr;
    for (NetworkStore::Slot& slot : heap.heap_) {
        if (entry->sameEdges(*slot.entry) &&
            (match == nullptr || NetworkStore::below(*match, slot))) {
            match = &slot;
        }
    }
    bool pushed = false;
    if (match != nullptr) {
        StoredNetwork& kept = *match->entry;
        if (score > kept.score()) {
            // The score is stored under the kept entry's own prior because that is the one score()
            // answers for. Changing it in place can break the heap order, hence the reheap, which
            // moves slots and leaves match unfit for further use.
            kept.setScoreFor(kept.prior(), score);
            heap.reheap();
        }
        entry.reset();
    } else {
        heap.pushSlot({std::move(entry), heap.nextStamp_++});
        pushed = true;
    }

    if (heap.size() >= kStoreLimit && !withinKeepWindow(heap.top()->score(), best)) {
        heap.popSlot();
    }
    // A full store keeps its best kStoreLimit entries even when all of them lie within the
    // window: an entry that got in displaces the lowest, so the store stays bounded.
    while (heap.size() > kStoreLimit) {
        heap.popSlot();
    }
    return pushed;
}

// Empties both stores into sorted vectors, decides on each incoming entry, then pushes the results
// back. The score comparisons use each entry's current prior setting.
void mergeIntoStore(NetworkStore& incoming, NetworkStore& store, double best,
                    PriorSetting selectedPrior) {
    if (incoming.empty()) {
        return;
    }
    std::vector<NetworkStore::Slot> offered = incoming.takeDescending();
    std::vector<NetworkStore::Slot> kept = store.takeDescending();
    const double threshold = best - windowFor(selectedPrior);

    std::vector<NetworkStore::Slot> refused;
    std::vector<std::size_t> added;  // positions in kept of the entries taken from incoming
    bool belowWindow = false;
    for (NetworkStore::Slot& candidate : offered) {
        // The candidates come highest first, so once one is below the threshold the rest are
        // refused without a search. With scores -3, -5 and -9 and a threshold of -6, only -9 is
        // refused here.
        belowWindow = belowWindow || candidate.entry->score() < threshold;
        if (belowWindow) {
            refused.push_back(std::move(candidate));
            continue;
        }
        const auto match =
            std::find_if(kept.begin(), kept.end(), [&](const NetworkStore::Slot& slot) {
                return candidate.entry->sameEdges(*slot.entry);
            });
        if (match != kept.end()) {
            StoredNetwork& held = *match->entry;
            if (held.score() < candidate.entry->score()) {
                // This may leave kept out of order, which the sort by below further down puts
                // right.
                held.setScoreFor(held.prior(), candidate.entry->score());
            }
            refused.push_back(std::move(candidate));
        } else {
            // The size before the push is the index the candidate gets. An index stays valid when
            // the vector reallocates, unlike a pointer to the slot.
            added.push_back(kept.size());
            kept.push_back(std::move(candidate));
        }
    }
    // New entries join in their order of arrival, after everything the store held.
    std::sort(added.begin(), added.end(),
              [&](std::size_t a, std::size_t b) { return kept[a].stamp < kept[b].stamp; });
    for (const std::size_t index : added) {
        // Stamps from two stores cannot be compared, so new ones are drawn from the receiving
        // store. Incoming stamps 7 and 2 with the next stamp at 40 become 41 and 40.
        kept[index].stamp = store.nextStamp_++;
    }

    std::sort(kept.begin(), kept.end(), NetworkStore::below);
    // The window prunes held entries only when the limit is exceeded. After the sort the lowest
    // score is at the back, so both trims cut from there.
    if (kept.size() > kStoreLimit) {
        while (!kept.empty() && kept.back().entry->score() < threshold) {
            kept.pop_back();
        }
        // Still too many within the window: only the best kStoreLimit stay.
        if (kept.size() > kStoreLimit) {
            kept.resize(kStoreLimit);
        }
    }
    for (NetworkStore::Slot& slot : kept) {
        // pushSlot keeps the stamps assigned above, whereas push would issue new ones in sorted
        // order.
        store.pushSlot(std::move(slot));
    }
    for (NetworkStore::Slot& slot : refused) {
        incoming.pushSlot(std::move(slot));
    }
}

// Changing the setting changes which score each entry reports, so the heap is rebuilt once after
// all entries are switched.
void setStorePrior(PriorSetting prior, NetworkStore& heap) {
    for (NetworkStore::Slot& slot : heap.heap_) {
        slot.entry->setPrior(prior);
    }
    heap.reheap();
}

std::vector<const StoredNetwork*> storeAscending(const NetworkStore& heap) {
    return heap.ascending();
}

}  // namespace quillmap
