#pragma once

namespace quillmap {

// Lanczos approximation of ln Gamma(x), accurate to about ten significant digits.
// Returns 1.0 for x <= 0 and for NaN, as the scores expect.
double logGamma(double x);

}  // namespace quillmap
