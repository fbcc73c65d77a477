#pragma once

#include <string>
#include <string_view>

namespace quillmap {

// printf's "%f" and atof as the C locale has them, whatever locale the application runs in
// (the desktop toolkit switches to the user's, which may write decimal commas).
std::string formatFixed(double value);
// Leading white space skipped, an optional sign, then the longest number there; 0 when no
// number starts the text.
double atofText(std::string_view text);

// Whether a number starts the text, as atofText reads one (after blanks and a sign: a digit, a
// point and a digit, "inf" or "nan"). A text without one is no number at all, and atofText
// would make it 0.
bool startsWithNumber(std::string_view text);

}  // namespace quillmap
