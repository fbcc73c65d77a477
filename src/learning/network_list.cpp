/*
 * Keeps networks in a multimap keyed by score, beside two tables that must always agree with it: a
 * fingerprint index for lookups and a count of networks per own prior setting. Entries come in
 * through add, which calls index, and go out through erase, so both tables follow each change. The
 * counts tell the window and prior operations whether the list order can be relied on for a given
 * prior.
 */
#include "learning/network_list.h"

#include <iterator>

#include "learning/mix64.h"

namespace quillmap {

// Each edge is packed with from in the high 32 bits and to in the low 32, so 1->2 gives
// 0x0000000100000002 and 2->1 gives a different key. The sum wraps modulo 2^64, which is harmless
// for a hash.
std::uint64_t structureFingerprint(const StoredNetwork& network) {
    // A sum of mixed edges does not depend on their order.
    std::uint64_t sum = mix64(network.edgeCount());
    for (const auto& [from, to] : network.edges()) {
        sum += mix64((static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) |
                     static_cast<std::uint32_t>(to));
    }
    return sum;
}

NetworkList::NetworkList(std::initializer_list<StoredNetwork> networks) {
    for (const StoredNetwork& network : networks) {
        add(network);
    }
}

const StoredNetwork& NetworkList::operator[](std::size_t i) const {
    return std::next(order_.begin(), static_cast<std::ptrdiff_t>(i))->second.network;
}

void NetworkList::add(StoredNetwork network) {
    // Both values are read before the network is moved into its entry. The score becomes the map
    // key and stays fixed from then on.
    const double score = network.score();
    const std::uint64_t fingerprint = structureFingerprint(network);
    // A multimap inserts behind the keys equal to the new one.
    index(order_.emplace(score, Entry{std::move(network), fingerprint}));
}

void NetworkList::index(Order::iterator at) {
    // Multimap nodes never move, so this address stays valid until the entry is erased.
    byFingerprint_.emplace(at->second.fingerprint, &at->second.network);
    ++ownPriors_[at->second.network.prior()];
}

NetworkList::Order::iterator NetworkList::erase(Order::iterator at) {
    // add does not refuse duplicates, so several entries can share a fingerprint; the address
    // picks out the one being removed.
    const auto [first, last] = byFingerprint_.equal_range(at->second.fingerprint);
    for (auto it = first; it != last; ++it) {
        if (it->second == &at->second.network) {
            byFingerprint_.erase(it);
            break;
        }
    }
    const auto own = ownPriors_.find(at->second.network.prior());
    // Zero counts are removed because allOwnPrior takes the size of this map as the number of
    // distinct priors.
    if (--own->second == 0) {
        ownPriors_.erase(own);
    }
    return order_.erase(at);
}

bool NetworkList::contains(const StoredNetwork& network, std::uint64_t fingerprint) const {
    const auto [first, last] = byFingerprint_.equal_range(fingerprint);
    for (auto it = first; it != last; ++it) {
        if (it->second->sameEdges(network)) {
            return true;
        }
    }
    return false;
}

bool NetworkList::contains(const StoredNetwork& network) const {
    return contains(network, structureFingerprint(network));
}

StoredNetwork NetworkList::takeFront() {
    StoredNetwork taken = std::move(order_.begin()->second.network);
    // The index names the entry by its address, which the move leaves in place.
    erase(order_.begin());
    return taken;
}

bool NetworkList::allOwnPrior(PriorSetting prior) const {
    return ownPriors_.empty() || (ownPriors_.size() == 1 && ownPriors_.begin()->first == prior);
}

void NetworkList::keepWithinWindow(PriorSetting prior, double best) {
    const auto within = [&](const StoredNetwork& network) {
        return withinKeepWindow(network.scoreFor(prior), best);
    };
    if (allOwnPrior(prior)) {
        // Ordered by the scores under prior: the networks to drop are the last ones.
        while (!order_.empty() && !within(std::prev(order_.end())->second.network)) {
            erase(std::prev(order_.end()));
        }
        return;
    }
    // With mixed priors the list order says nothing about scores under this prior, so every entry
    // is tested.
    for (auto it = order_.begin(); it != order_.end();) {
        it = within(it->second.network) ? std::next(it) : erase(it);
    }
}

void NetworkList::setPriorOfAll(PriorSetting prior) {
    if (allOwnPrior(prior)) {
        return;
    }
    // Only networks of another prior setting move; they keep their order among themselves.
    std::vector<Entry> moved;
    for (auto it = order_.begin(); it != order_.end();) {
        if (it->second.network.prior() == prior) {
            ++it;
            continue;
        }
        StoredNetwork network = std::move(it->second.network);
        it = erase(it);
        network.setPrior(prior);
        // The 0 is never read, since add computes the fingerprint again.
        moved.push_back(Entry{std::move(network), 0});
    }
    // Re-adding gives each network a key from its new score; on a tie it lands behind those that
    // stayed.
    for (Entry& entry : moved) {
        add(std::move(entry.network));
    }
}

}  // namespace quillmap
