#include "inference/family_score.h"

#include "common/log_gamma.h"

namespace quillmap {

double cellPrior(PriorSetting prior, std::uint64_t cellCount) {
    if (prior == 0) {
        return 1.0;
    }
    if (prior < 0) {
        return -1.0;
    }
    return static_cast<double>(prior) / static_cast<double>(cellCount);
}

namespace {

// The score of one block given alpha and the log-gamma terms that only depend on alpha. A cell
// without counts adds exactly 0 (logGamma(alpha + 0) - logGamma(alpha)), and so does a block
// without counts: skipping them saves the log-gamma calls and leaves every sum as it was.
double blockScore(const double* counts, std::uint32_t r, double alpha, double logGammaAlpha,
                  double logGammaRAlpha) {
    double n = 0.0;
    double score = 0.0;
    bool counted = false;
    for (std::uint32_t k = 0; k < r; ++k) {
        if (counts[k] != 0.0) {
            counted = true;
            n += counts[k];
            score += logGamma(alpha + counts[k]) - logGammaAlpha;
        }
    }
    if (!counted) {
        return 0.0;
    }
    return score + logGammaRAlpha - logGamma(static_cast<double>(r) * alpha + n);
}

}  // namespace

double configScore(const FamilyTable& table, std::uint64_t start, PriorSetting prior) {
    const std::uint32_t r = table.childStateCount();
    if (start >= table.cellCount() || table.cellCount() != table.fullCellCount() || r == 0 ||
        start % r != 0) {
        return 1.0;
    }
    const double alpha = cellPrior(prior, table.cellCount());
    return blockScore(table.values().data() + start, r, alpha, logGamma(alpha),
                      logGamma(static_cast<double>(r) * alpha));
}

double familyScore(const FamilyTable& table, PriorSetting prior) {
    const std::uint32_t r = table.childStateCount();
    if (r == 0) {
        return 0.0;
    }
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
        total += blockScore(cells + start, r, alpha, logGammaAlpha, logGammaRAlpha);
    }
    return total;
}

double nodeFamilyScore(const BayesNet& net, const BnNode& node, CountsKind which) {
    const FamilyTable* counts = which == CountsKind::Expected ? node.tables.expectedCounts.get()
                                                              : node.tables.savedCounts.get();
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
