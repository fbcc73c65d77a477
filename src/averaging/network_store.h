#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/stored_network.h"

namespace quillmap {

// Soft bound on the number of kept structures (see addToStore).
inline constexpr std::size_t kStoreLimit = 1000;
// How far, per structure averaged, a confidence may exceed 1 through rounding.
inline constexpr double kSumTolerance = 1e-14;

// The kept structures, owned, as a binary heap with the lowest score on top so that the entry to
// prune is always at hand. An entry's score is its score under its own prior setting. Entries
// of equal score come out in the order they went in, so numbered outputs and files do not
// depend on the heap's layout.
class NetworkStore {
  public:
    NetworkStore() = default;
    NetworkStore(NetworkStore&&) = default;
    NetworkStore& operator=(NetworkStore&&) = default;

    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    // The lowest-scoring entry; null when the store is empty.
    const StoredNetwork* top() const { return heap_.empty() ? nullptr : heap_.front().entry.get(); }

    // A plain heap push: no window, no limit, no duplicate check.
    void push(std::unique_ptr<StoredNetwork> entry);
    // Removes and returns the lowest-scoring entry; null when empty.
    std::unique_ptr<StoredNetwork> pop();
    void clear() { heap_.clear(); }

    // Every entry, lowest score first; the store is unchanged.
    std::vector<const StoredNetwork*> ascending() const;
    // Empties the store, handing the entries out lowest score first.
    std::vector<std::unique_ptr<StoredNetwork>> takeAscending();

  private:
    struct Slot {
        std::unique_ptr<StoredNetwork> entry;
        std::uint64_t stamp = 0;  // order of arrival, for equal scores
    };

    // Heap order: a below b when a's score is greater (then when a came later).
    static bool below(const Slot& a, const Slot& b);
    void pushSlot(Slot slot);
    Slot popSlot();
    void reheap();
    std::vector<Slot> takeDescending();

    friend bool addToStore(NetworkStore&, std::unique_ptr<StoredNetwork>, double&, PriorSetting);
    friend void mergeIntoStore(NetworkStore&, NetworkStore&, double, PriorSetting);
    friend void setStorePrior(PriorSetting, NetworkStore&);

    std::vector<Slot> heap_;
    std::uint64_t nextStamp_ = 0;
};

// Takes entry into heap unless it scores below the keep threshold (the lowest kept score once
// the store is full, and kKeepWindow below best while selectedPrior is set) or repeats a stored
// structure, whose score it then raises when higher. A new best score is written to best and
// prunes what falls below the window. The store never holds more than kStoreLimit entries: a
// new entry that gets into a full store displaces the lowest. True when the entry was pushed;
// otherwise it is gone.
bool addToStore(NetworkStore& heap, std::unique_ptr<StoredNetwork> entry, double& best,
                PriorSetting selectedPrior);

// Moves the acceptable entries of incoming into store: those within the window of best whose
// structure the store does not hold yet (a held structure gets the higher score). What stays
// in incoming is for the caller to drop. A store grown past kStoreLimit loses its tail below
// the window, then, when still too large, everything after its best kStoreLimit entries.
void mergeIntoStore(NetworkStore& incoming, NetworkStore& store, double best,
                    PriorSetting selectedPrior);

// Sets every entry's current prior setting; with -1 every score becomes the unset score.
void setStorePrior(PriorSetting prior, NetworkStore& heap);

// Every entry of the store, lowest score first; the store is unchanged.
std::vector<const StoredNetwork*> storeAscending(const NetworkStore& heap);

}  // namespace quillmap
