/*
 * Evaluates the series and its prefactor in logarithms, so large x does not overflow as the gamma
 * function itself would.
 */
#include "common/log_gamma.h"

#include <cmath>

namespace quillmap {

double logGamma(double x) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(x > 0.0)) {
        return 1.0;
    }
    static constexpr double kCoefficients[6] = {76.18009172947146,    -86.50532032941678,
                                                24.01409824083091,    -1.231739572450155,
                                                0.001208650973866179, -5.395239384953e-06};
    double t = x + 5.5;
    t -= (x + 0.5) * std::log(t);
    double s = 1.000000000190015;
    double y = x;
    for (double c : kCoefficients) {
        // Incremented before use, so the divisors run from x + 1 to x + 6.
        y += 1.0;
        s += c / y;
    }
    return -t + std::log(2.5066282746310007 * s / x);
}

}  // namespace quillmap
