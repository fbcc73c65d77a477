#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/cancellation.h"

namespace quillmap {

// The phase of EM's reports: cases done in the running E-step, out of all cases.
inline constexpr std::string_view kEstimatingPhase = "estimating";

// One report of a long operation: what it is doing and how far it has come.
struct ProgressStep {
    std::string_view phase;   // "reading data", "re-scoring networks", ...
    std::uint64_t done = 0;   // units finished (bytes, networks, files)
    std::uint64_t total = 0;  // units in all; 0 when not known in advance
};

// Hears long work now and then, and once when it ends; it only listens. Long work takes a sink
// and a Cancellation, in that order: stopping goes through the token alone. An empty sink hears
// nothing.
using ProgressSink = std::function<void(const ProgressStep&)>;

// Reports a step unless the work has been cancelled, and tells whether the work should go on:
// false once the token has been raised, before the report or while the sink heard it.
inline bool keepGoing(const ProgressSink& sink, const Cancellation& cancel,
                      const ProgressStep& step) {
    if (cancel.requested()) {
        return false;
    }
    if (sink) {
        sink(step);
    }
    return !cancel.requested();
}

}  // namespace quillmap
