#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>

#include "common/progress.h"

namespace quillmap {

// Progress of long work shown on a terminal: nothing while the work is young, so that short
// commands stay quiet, then one line per phase every little while, and a closing line for a
// phase that was shown once it reaches its total.
struct ProgressDisplayTiming {
    std::chrono::steady_clock::duration quiet = std::chrono::seconds(3);
    std::chrono::steady_clock::duration every = std::chrono::seconds(2);
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// A sink that writes to out. The quiet time counts from the sink's creation.
ProgressSink progressDisplay(std::ostream& out, ProgressDisplayTiming timing = {});

}  // namespace quillmap
