/*
 * Computes Bayesian Dirichlet log scores from counted tables whose cells lie in consecutive
 * blocks, with one count per child state in each block. networkScore adds up what nodeFamilyScore
 * gives for the nodes; nodeFamilyScore picks a table and passes it to familyScore, which walks the
 * blocks. The tables are only read, and the one write is to scoreSum of the net.
 */
#include "inference/family_score.h"

#include "common/log_gamma.h"
#include "inference/block_score.h"

namespace quillmap {

double cellPrior(PriorSetting prior, std::uint64_t cellCount) {
    if (prior == 0) {
        return 1.0;
    }
    if (prior < 0) {
        return -1.0;
    }
    // A setting of 4 on a table of 8 cells gives 0.5 per cell, so the pseudo-counts of the whole
    // table sum to 4. cellCount must not be 0 here.
    return static_cast<double>(prior) / static_cast<double>(cellCount);
}

namespace {

// One block of a counted table, its alpha terms computed once for the table.
double tableBlockScore(const double* counts, std::uint32_t r, double alpha, double logGammaAlpha,
                       double logGammaRAlpha) {
    const double rAlpha = static_cast<double>(r) * alpha;
    return blockScore(
        counts, r, [alpha](double c) { return logGamma(alpha + c); }, logGammaAlpha,
        [rAlpha](double n) { return logGamma(rAlpha + n); }, logGammaRAlpha);
}

}  // namespace

double configScore(const FamilyTable& table, std::uint64_t start, PriorSetting prior) {
    const std::uint32_t r = table.childStateCount();
    // r == 0 is tested before start % r, so the remainder is not taken by zero. With r = 3, start
    // 6 is the third block and start 4 is refused.
    if (start >= table.cellCount() || table.cellCount() != table.fullCellCount() || r == 0 ||
        start % r != 0) {
        return 1.0;
    }
    const double alpha = cellPrior(prior, table.cellCount());
    return tableBlockScore(table.values().data() + start, r, alpha, logGamma(alpha),
                      logGamma(static_cast<double>(r) * alpha));
}

double familyScore(const FamilyTable& table, PriorSetting prior) {
    const std::uint32_t r = table.childStateCount();
    if (r == 0) {
        return 0.0;
    }
    // The blocks are counted from the full size, not from what evidence left: 12 full cells with r
    // = 3 give (12 + 2) / 3 = 4.
    if (table.cellCount() != table.fullCellCount()) {
        // Every block of a table with evidence scores 1.0 by definition.
        return static_cast<double>((table.fullCellCount() + r - 1) / r);
    }
    // The alpha terms are the same for every block: compute them once.
    const double alpha = cellPrior(prior, table.cellCount());
    const double logGammaAlpha = logGamma(alpha);
    const double logGammaRAlpha = logGamma(static_cast<double>(r) * alpha);
    const double* cells = table.values().data();
    double total = 0.0;
    for (std::uint64_t start = 0; start + r <= table.cellCount(); start += r) {
        total += tableBlockScore(cells + start, r, alpha, logGammaAlpha, logGammaRAlpha);
    }
    return total;
}

double nodeFamilyScore(const BayesNet& net, const BnNode& node, CountsKind which) {
    const FamilyTable* counts = which == CountsKind::Expected ? node.tables.expectedCounts.get()
                                                              : node.tables.savedCounts.get();
    // Stops an unset prior here, as cellPrior would turn it into an alpha of -1, where the gamma
    // function has a pole.
    if (net.priorSetting < 0 || counts == nullptr) {
        return kUnsetScore;
    }
    return familyScore(*counts, net.priorSetting);
}

void networkScore(BayesNet& net) {
    net.scoreSum = 0.0;
    for (const BnNode* node : net.bnNodes()) {
        net.scoreSum += nodeFamilyScore(net, *node, CountsKind::Expected);
    }
}

}  // namespace quillmap
