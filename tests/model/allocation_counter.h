#pragma once

#include <cstddef>

namespace quillmap::testing {

// The heap bytes held through operator new by this test program, and the most held since the
// last resetPeak. Counting replaces the global operator new and delete of the program.
std::size_t bytesHeld();
std::size_t peakBytesHeld();
void resetPeak();

}  // namespace quillmap::testing
