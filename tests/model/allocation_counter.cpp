/*
 * Replaces the global operator new and delete with versions that keep the bytes held and their
 * maximum. The new forms go through allocate, the delete forms through release, which reads the
 * size from the prefix, so the size passed to a sized delete goes unused. Both totals are atomic
 * and count requested bytes without the prefix.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each block starts with its size, so that delete knows what it gives back; the prefix keeps
// the alignment malloc gives.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
    void* block = std::malloc(size + kPrefix);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = held.fetch_add(size) + size;
    std::size_t highest = peak.load();
    // A failed exchange reloads highest, so the loop ends once this total is stored or another
    // thread has stored one at least as large.
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
    return static_cast<char*>(block) + kPrefix;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - kPrefix;
    held.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}

namespace quillmap::testing {

std::size_t bytesHeld() {
    return held.load();
}

std::size_t peakBytesHeld() {
    return peak.load();
}

void resetPeak() {
    peak.store(held.load());
}

}  // namespace quillmap::testing
