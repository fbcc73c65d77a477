/*
 * Scores a family's count table block by block, a block being r consecutive cells, with log-gamma
 * terms read from cached runs. Dense tables are scored in a single call. The two sparse paths
 * instead keep their counts in member arrays between a begin call and a score call, and the score
 * call walks just the cells or blocks that were met and zeroes them as it goes. The arrays only
 * grow, so that zeroing is what lets the next table reuse them without clearing them in full.
 */
#include "inference/counted_family_score.h"

#include "common/log_gamma.h"
#include "inference/block_score.h"
#include "inference/family_score.h"

namespace quillmap {

// A run also serves shorter requests, so a match needs the exact base and at least length + 1
// values. A base whose stored run is too short gets a longer one beside it.
const CountedFamilyScore::LogGammaRun& CountedFamilyScore::logGammaRun(double base,
                                                                       std::size_t length) {
    for (const LogGammaRun& run : logGammaRuns_) {
        if (run.base == base && run.shifted.size() > length) {
            return run;
        }
    }
    LogGammaRun& run = logGammaRuns_.emplace_back();
    run.base = base;
    run.shifted.resize(length + 1);
    for (std::size_t n = 0; n <= length; ++n) {
        run.shifted[n] = logGamma(base + static_cast<double>(n));
    }
    return run;
}

std::pair<const CountedFamilyScore::LogGammaRun&, const CountedFamilyScore::LogGammaRun&>
CountedFamilyScore::termRuns(double alpha, std::uint32_t r, std::size_t caseCount) {
    // Two lookups add at most two runs: with 30 stored both still fit, with 31 the cache is
    // emptied first. Emptying it ends the life of references from earlier calls.
    if (logGammaRuns_.size() + 2 > kLogGammaRuns) {
        logGammaRuns_.clear();
    }
    const LogGammaRun& cells = logGammaRun(alpha, caseCount);
    return {cells, logGammaRun(static_cast<double>(r) * alpha, caseCount)};
}

namespace {

// blockScore with the terms of whole counts looked up: logGamma of base + n is the same double
// whether n came from a tally or from added posteriors.
template <typename Run>
double lookedUpBlockScore(const double* counts, std::uint32_t r, const Run& cellTerms,
                          const Run& blockTerms) {
    // A count of 3.0 reads shifted[3]; 2.5 truncates to 2, no longer equals itself and is computed
    // directly, as is a whole count past the run's end.
    const auto term = [](const Run& run) {
        return [&run](double count) {
            const auto whole = static_cast<std::size_t>(count);
            return static_cast<double>(whole) == count && whole < run.shifted.size()
                       ? run.shifted[whole]
                       : logGamma(run.base + count);
        };
    };
    return blockScore(counts, r, term(cellTerms), cellTerms.shifted[0], term(blockTerms),
                      blockTerms.shifted[0]);
}

}  // namespace

double CountedFamilyScore::ofCounts(std::span<const double> counts, std::uint32_t r,
                                    PriorSetting prior, std::size_t caseCount) {
    const auto [cellTerms, blockTerms] = termRuns(cellPrior(prior, counts.size()), r, caseCount);
    double total = 0.0;
    // With 12 cells and r = 3 the blocks start at 0, 3, 6 and 9. A zero r would never advance.
    for (std::size_t start = 0; start + r <= counts.size(); start += r) {
        total += lookedUpBlockScore(counts.data() + start, r, cellTerms, blockTerms);
    }
    return total;
}

double CountedFamilyScore::ofTally(std::span<const std::uint32_t> tally, std::uint32_t r,
                                   PriorSetting prior, std::size_t caseCount) {
    // Named references, not structured bindings: clang 15 cannot capture those in a lambda.
    const auto runs = termRuns(cellPrior(prior, tally.size()), r, caseCount);
    const auto& cellTerms = runs.first;
    const auto& blockTerms = runs.second;
    // Counts index the runs without a bounds check here, so caseCount must cover the largest cell
    // count and block total.
    const auto cellTerm = [&cellTerms](std::uint32_t c) { return cellTerms.shifted[c]; };
    const auto blockTerm = [&blockTerms](std::uint32_t n) { return blockTerms.shifted[n]; };
    double total = 0.0;
    for (std::uint64_t start = 0; start + r <= tally.size(); start += r) {
        total += blockScore(tally.data() + start, r, cellTerm, cellTerms.shifted[0], blockTerm,
                            blockTerms.shifted[0]);
    }
    return total;
}

void CountedFamilyScore::beginSparseTally(std::uint64_t cellCount, std::uint32_t r) {
    tallyR_ = r;
    // New elements start at zero and old ones were zeroed by the last score, so a tally that was
    // begun must be scored before the next one begins, or its counts carry over.
    if (sparseTally_.size() < cellCount) {
        sparseTally_.resize(cellCount, 0);
    }
    const std::uint64_t blockCount = cellCount / r;
    if (blockTally_.size() < blockCount) {
        blockTally_.resize(blockCount, 0);
    }
    sparseCells_.clear();
    touchedBlocks_.clear();
}

double CountedFamilyScore::sparseTallyScore(std::uint64_t cellCount, PriorSetting prior,
                                            std::size_t caseCount) {
    const auto [cellTerms, blockTerms] =
        termRuns(cellPrior(prior, cellCount), tallyR_, caseCount);
    double score = 0.0;
    for (std::uint64_t cell : sparseCells_) {
        // An unmet cell would add shifted[0] - shifted[0] = 0, so skipping it loses nothing. A
        // block counted 2, 0, 1 takes cell terms for 2 and 1 here and the block term for 3 below.
        score += cellTerms.shifted[sparseTally_[cell]] - cellTerms.shifted[0];
        sparseTally_[cell] = 0;
    }
    for (std::uint64_t block : touchedBlocks_) {
        score += blockTerms.shifted[0] - blockTerms.shifted[blockTally_[block]];
        blockTally_[block] = 0;
    }
    return score;
}

void CountedFamilyScore::beginCounts(std::uint64_t cellCount, std::uint32_t childStates) {
    countsR_ = childStates;
    if (whole_.size() < cellCount) {
        whole_.resize(cellCount, 0);
        fraction_.resize(cellCount, 0.0);
        started_.resize(cellCount, 0);
    }
    // Sized apart from the cells, because the same cell count with fewer child states has more
    // blocks.
    if (blockSeen_.size() < cellCount / countsR_ + 1) {
        blockSeen_.resize(cellCount / countsR_ + 1, 0);
    }
    blocks_.clear();
}

double CountedFamilyScore::sparseCountsScore(std::uint64_t cellCount, PriorSetting prior,
                                             std::size_t caseCount) {
    const std::uint32_t r = countsR_;
    const auto [cellTerms, blockTerms] = termRuns(cellPrior(prior, cellCount), r, caseCount);
    double total = 0.0;
    for (std::uint64_t block : blocks_) {
        blockCounts_.resize(r);
        for (std::uint32_t k = 0; k < r; ++k) {
            const std::uint64_t cell = block * r + k;
            // A started cell's fraction already includes its tally: 3 tallied and then 0.25 added
            // reads 3.25, so summing both arrays would count the 3 twice.
            blockCounts_[k] =
                started_[cell] != 0 ? fraction_[cell] : static_cast<double>(whole_[cell]);
            whole_[cell] = 0;
            fraction_[cell] = 0.0;
            started_[cell] = 0;
        }
        blockSeen_[block] = 0;
        total += lookedUpBlockScore(blockCounts_.data(), r, cellTerms, blockTerms);
    }
    blocks_.clear();
    return total;
}

}  // namespace quillmap
