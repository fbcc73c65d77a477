#pragma once

#include <string>
#include <string_view>

#include "model/bn_node.h"
#include "model/state_code.h"

namespace quillmap {

// The states joined with "," (no blanks added).
std::string statesText(const BnNode& node);
// Splits the text at commas (a comma in the last position is not a separator) and adds each
// trimmed piece; an empty piece drops the states collected so far. True when a state remains.
bool setStatesText(BnNode& node, std::string_view text);
// Adds the trimmed text as a state; false when it is empty; a state already present is not
// added twice.
bool addState(BnNode& node, std::string_view text);

// Each limit in "%g" form, joined with ",".
std::string limitsText(const BnNode& node);
// Reads the limits text. Throws UserError with the message for the user when the text is
// malformed or the number of limits does not match the states; the limits read so far stay.
void setLimitsText(BnNode& node, std::string_view text);

void setDataType(BnNode& node, std::int32_t dataType);

// Builds the discretizer the node's type calls for. False (keeping the old one) when the
// limits are out of order or do not match the states.
bool createDiscretizer(BnNode& node);

// The state code of a data value: 0 for an empty text; a trailing '*' marks an intervention.
// Throws UserError("No discriting function exist") without a discretizer, and
// UserError("data entry can not be discritized") when the value maps to no state.
StateCode discretize(const BnNode& node, std::string_view value);

}  // namespace quillmap
