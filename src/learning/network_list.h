#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "model/stored_network.h"

namespace quillmap {

// A hash of a structure's edge set: equal for structures with the same edges (in any order), so
// that a lookup compares only the few listed structures that share it. A structure's edges are
// distinct, as a network's are.
std::uint64_t structureFingerprint(const StoredNetwork& network);

// One of a learning run's network lists (candidates, changed, tested): best first by each
// network's score under its own prior setting, equal scores in the order they came, with an
// index of the structures it holds. Adding a network, taking the best and asking whether a
// structure is listed cost no pass over the list, so that the controller's work per result does
// not grow with the lists a long run builds up.
class NetworkList {
    struct Entry {
        StoredNetwork network;
        std::uint64_t fingerprint = 0;
    };
    using Order = std::multimap<double, Entry, std::greater<>>;

  public:
    class const_iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = StoredNetwork;
        using difference_type = std::ptrdiff_t;
        using pointer = const StoredNetwork*;
        using reference = const StoredNetwork&;

        const_iterator() = default;
        reference operator*() const { return at_->second.network; }
        pointer operator->() const { return &at_->second.network; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

      private:
        friend class NetworkList;
        explicit const_iterator(Order::const_iterator at) : at_(at) {}
        Order::const_iterator at_;
    };

    NetworkList() = default;
    NetworkList(std::initializer_list<StoredNetwork> networks);
    NetworkList(NetworkList&&) noexcept = default;
    NetworkList& operator=(NetworkList&&) noexcept = default;
    NetworkList(const NetworkList&) = delete;
    NetworkList& operator=(const NetworkList&) = delete;

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const_iterator begin() const { return const_iterator(order_.begin()); }
    const_iterator end() const { return const_iterator(order_.end()); }
    const StoredNetwork& front() const { return order_.begin()->second.network; }
    // The network at position i, walking i entries from the best.
    const StoredNetwork& operator[](std::size_t i) const;

    // Puts the network at its place: behind every network scoring as high or higher.
    void add(StoredNetwork network);
    // Some listed network has the structure of network; the fingerprint is network's.
    bool contains(const StoredNetwork& network, std::uint64_t fingerprint) const;
    bool contains(const StoredNetwork& network) const;
    // Removes and returns the best network. The list must not be empty.
    StoredNetwork takeFront();

    // Keeps only the networks whose score under prior lies within the keep window below best.
    void keepWithinWindow(PriorSetting prior, double best);
    // Makes prior every network's own prior setting, and orders them by their scores under it.
    void setPriorOfAll(PriorSetting prior);

  private:
    void index(Order::iterator at);
    Order::iterator erase(Order::iterator at);
    // Every listed network's own prior setting is prior (or the list is empty).
    bool allOwnPrior(PriorSetting prior) const;

    Order order_;
    std::unordered_multimap<std::uint64_t, const StoredNetwork*> byFingerprint_;
    std::map<PriorSetting, std::size_t> ownPriors_;  // networks by their own prior setting
};

}  // namespace quillmap
