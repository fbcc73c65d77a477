#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/stop_flag.h"

namespace quillmap {

// One report of a long operation: what it is doing and how far it has come.
struct ProgressStep {
    std::string_view phase;   // "reading data", "re-scoring networks", ...
    std::uint64_t done = 0;   // units finished (bytes, networks, files)
    std::uint64_t total = 0;  // units in all; 0 when not known in advance
};

// Called now and then by long work, and once when it ends. Returning false asks the work to
// stop; so does the stop flag the caller passes beside the sink. Work that stops this way leaves
// what it was working on as it was before. An empty sink hears nothing.
using ProgressSink = std::function<bool(const ProgressStep&)>;

// Reports a step and tells whether the work should go on: false once the stop flag has been
// raised or the sink asked to stop.
inline bool keepGoing(const ProgressSink& sink, const StopFlag& stop, const ProgressStep& step) {
    if (stop.level() != 0) {
        return false;
    }
    return !sink || sink(step);
}

}  // namespace quillmap
