#pragma once

#include <cstdint>
#include <vector>

namespace quillmap {

// The result record the document's output view shows: a display mode and its values (mode 2
// holds one value, a node's family score).
struct OutputResult {
    std::int32_t mode = 0;
    std::vector<double> values;

    void clear() { values.clear(); }
};

}  // namespace quillmap
