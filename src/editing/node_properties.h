#pragma once

#include <cstdint>
#include <string>

#include "model/data_type.h"

namespace quillmap {

// The fields of the node property dialog.
struct NodeProperties {
    std::string name;
    std::string statesText = "down,constant,up";
    std::int32_t dataType = DataType::kLog2Expression;
    std::string limitsText = "-1,1";
    bool rootNode = false;
    bool leafNode = false;
    bool linearParent = false;
};

}  // namespace quillmap
