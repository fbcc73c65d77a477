/*
 * Looks up the fixed label, state names and limits of a data type.
 */
#include "model/data_type.h"

namespace quillmap {

std::optional<DataTypeDefaults> dataTypeDefaults(std::int32_t dataType) {
    switch (dataType) {
        case DataType::kLog2Expression:
        case DataType::kGeneCluster:
            return DataTypeDefaults{"log2 (expression)", "down,constant,up", "-1,1"};
        case DataType::kExpression:
            // The same cuts as -1,1 on the log2 scale: log2 of 0.5 is -1 and log2 of 2 is 1.
            return DataTypeDefaults{"expression", "down,constant,up", "0.5,2"};
        case DataType::kString:
            return DataTypeDefaults{"string", std::nullopt, std::nullopt};
        case DataType::kContinuousValue:
            return DataTypeDefaults{"continuous value", std::nullopt, std::nullopt};
        default:
            return std::nullopt;
    }
}

}  // namespace quillmap
