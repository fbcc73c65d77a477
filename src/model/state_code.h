#pragma once

#include <cstdint>

namespace quillmap {

// A node's value in a data case: 0 missing, k + 1 observed state k, -(k + 1) state k set by
// an intervention (the data value carried the marker '*').
using StateCode = std::int32_t;

inline constexpr StateCode kMissing = 0;

// The state index a non-missing code stands for.
inline std::uint32_t stateIndexOf(StateCode code) {
    return static_cast<std::uint32_t>((code < 0 ? -code : code) - 1);
}

}  // namespace quillmap
