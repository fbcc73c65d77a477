#pragma once

#include <string>

namespace quillmap {

// A double in the general notation of printf's "%.*g" (the form formatted stream output uses
// with the stream's precision): 6 significant digits for values, 30 for scores.
std::string formatGeneral(double value, int precision = 6);

// Appends the same text to out without a temporary string.
void appendGeneral(std::string& out, double value, int precision = 6);

}  // namespace quillmap
