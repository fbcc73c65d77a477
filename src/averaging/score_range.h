#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmap {

// The value typed into the score-range dialog of the top-network commands: a score range (the
// edit box starts at "default 2") or a number of networks to sample (it starts at "2000").
enum class ScoreRangeMode { Range = 3, Count = 4 };

inline constexpr std::string_view kDefaultRangeText = "default 2";
inline constexpr std::string_view kDefaultCountText = "2000";
inline constexpr const char* kInvalidRange = "Invalid range";

// The dialog's value for the text: -1.0 for "default 2" in Range mode, otherwise the leading
// number of the text. Nothing (the dialog shows kInvalidRange and stays open) for "default 2"
// in Count mode, a negative or overflowing number, a number that is not a number, and 0 read
// from a text with anything after it.
std::optional<double> parseScoreRangeValue(std::string_view text, ScoreRangeMode mode);

// The score range a value stands for: 2.0 for -1.0, the value otherwise.
double scoreRangeOf(double value);

// The number of networks a value stands for: truncated, and saturated where it exceeds any store.
std::size_t sampleCountOf(double value);

}  // namespace quillmap
