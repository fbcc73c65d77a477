#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "tables/cpd.h"

namespace quillmap {

// One of a node's tables that need not exist in memory until it is used. A fresh data table of
// a node is fully known from the node's expert CPD, which is built over the same family at the
// same time and renamed with it: a CPD is uniform (the expert CPD's layout, ones normalised),
// a count table holds 1.0 in every cell. A deferred slot builds that table at first access, so
// a network read from a file holds one table per node instead of seven until data are used.
//
// The slot reads like the owning pointer it replaces (bool test, ->, *, get, comparison with
// nullptr, assignment of a unique_ptr, reset); access is const because building the table
// changes no observable value. Building is safe while other threads read the same node: the
// first finished table is published, a concurrent loser discards its own.
template <typename Table>
class DeferredTable {
  public:
    // shape: the owner's expert CPD, whose layout a deferred table takes.
    explicit DeferredTable(const std::unique_ptr<Cpd>* shape) : shape_(shape) {}
    ~DeferredTable() { delete table_.load(std::memory_order_relaxed); }
    DeferredTable(const DeferredTable&) = delete;
    DeferredTable& operator=(const DeferredTable&) = delete;

    // Takes the other slot's table or deferral; keeps its own shape.
    DeferredTable& operator=(DeferredTable&& other) noexcept {
        if (this != &other) {
            reset();
            table_.store(other.table_.exchange(nullptr, std::memory_order_acq_rel),
                         std::memory_order_release);
            deferred_ = other.deferred_;
            other.deferred_ = false;
        }
        return *this;
    }

    DeferredTable& operator=(std::unique_ptr<Table> table) {
        reset();
        table_.store(table.release(), std::memory_order_release);
        return *this;
    }

    void reset() {
        delete table_.exchange(nullptr, std::memory_order_acq_rel);
        deferred_ = false;
    }

    // Drops any table: the slot now stands for the fresh table of the expert CPD's layout.
    void defer() {
        reset();
        deferred_ = true;
    }

    // The table when it exists in memory; never builds it.
    Table* built() const { return table_.load(std::memory_order_acquire); }
    bool isDeferred() const { return deferred_ && built() == nullptr; }

    explicit operator bool() const { return built() != nullptr || (deferred_ && hasShape()); }

    // The table, built now when it was deferred; null when there is none. Throws
    // std::bad_alloc when a deferred table cannot be allocated.
    Table* get() const {
        Table* table = built();
        if (table == nullptr && deferred_ && hasShape()) {
            table = materialise();
        }
        return table;
    }
    Table* operator->() const { return get(); }
    Table& operator*() const { return *get(); }

    friend bool operator==(const DeferredTable& slot, std::nullptr_t) { return !slot; }

  private:
    bool hasShape() const { return *shape_ != nullptr; }

    Table* materialise() const {
        auto fresh = std::make_unique<Table>();
        // A copy of the expert CPD keeps its layout (and child state count); the values are
        // then made as rebuilding the node makes them.
        static_cast<FamilyTable&>(*fresh) = static_cast<const FamilyTable&>(**shape_);
        fresh->fillOnes();
        if constexpr (std::is_same_v<Table, Cpd>) {
            fresh->normalise();
        }
        Table* expected = nullptr;
        if (table_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
            return fresh.release();
        }
        return expected;  // another thread published the same table first
    }

    const std::unique_ptr<Cpd>* shape_;
    mutable std::atomic<Table*> table_{nullptr};
    bool deferred_ = false;
};

}  // namespace quillmap
