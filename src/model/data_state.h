#pragma once

#include <cstdint>

namespace quillmap {

// Whether data cases are bound to a network.
enum class DataState : std::int32_t { Loading = 0, Loaded = 1, NoData = 2 };

}  // namespace quillmap
