#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmap {

// The state data type of a node decides how a data value maps to a state.
namespace DataType {
inline constexpr std::int32_t kLog2Expression = 0;
inline constexpr std::int32_t kExpression = 1;
inline constexpr std::int32_t kString = 2;
inline constexpr std::int32_t kContinuousValue = 3;
inline constexpr std::int32_t kGeneCluster = 4;
}  // namespace DataType

// What the node property dialog shows for a type, and the states and limits that choosing it
// fills in (nothing: the field is cleared).
struct DataTypeDefaults {
    std::string dialogText;
    std::optional<std::string> states;
    std::optional<std::string> limits;
};

// Defaults of a known type; nothing for any other value.
std::optional<DataTypeDefaults> dataTypeDefaults(std::int32_t dataType);

}  // namespace quillmap
