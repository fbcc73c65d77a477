#pragma once

#include <cstdint>

namespace quillmap {

// The Bayesian Dirichlet score of one parent configuration's block of r counts (the child's
// states): the sum over its counted cells of lnG(alpha + n_k) - lnG(alpha), plus
// lnG(r alpha) - lnG(r alpha + n). cellTerm(c) gives lnG(alpha + c) and blockTerm(n)
// lnG(r alpha + n); cellZero and blockZero are their values at 0. A cell without counts adds
// exactly 0, and so does a block without counts: both are skipped, which saves the log-gamma
// calls and leaves every sum as it was. Whole counts may come as integers: their sum is exact
// either way.
template <typename Count, typename CellTerm, typename BlockTerm>
double blockScore(const Count* counts, std::uint32_t r, CellTerm&& cellTerm, double cellZero,
                  BlockTerm&& blockTerm, double blockZero) {
    Count n = 0;
    double score = 0.0;
    bool counted = false;
    for (std::uint32_t k = 0; k < r; ++k) {
        const Count c = counts[k];
        if (c != 0) {
            counted = true;
            n += c;
            score += cellTerm(c) - cellZero;
        }
    }
    return counted ? score + blockZero - blockTerm(n) : 0.0;
}

}  // namespace quillmap
