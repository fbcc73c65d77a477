#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

#include "model/bayes_net.h"

namespace quillmap {

// The family score of counts gathered from the data cases, with the same bits as familyScore
// of a table holding them. Its log-gamma terms come from whole counts, so each is looked up in
// a run of logGamma(base + n), n = 0 .. cases, computed once per base (a search meets few:
// one per prior, table size and child state count). caseCount is the largest whole count.
class CountedFamilyScore {
  public:
    // The largest table scored from its counted cells (4 MiB of tally).
    static constexpr std::uint64_t kMaxSparseCells = std::uint64_t{1} << 20;

    // A table of counts (the child fastest, r states).
    double ofCounts(std::span<const double> counts, std::uint32_t r, PriorSetting prior,
                    std::size_t caseCount);
    // A table of whole counts (the child fastest, r states).
    double ofTally(std::span<const std::uint32_t> tally, std::uint32_t r, PriorSetting prior,
                   std::size_t caseCount);

    // Whole counts of a table far larger than the cases (cellCount up to kMaxSparseCells), kept
    // by the cells the cases reach: beginSparseTally, one sparseTally per case, then
    // sparseTallyScore sums the cells and then the blocks in the order first met, so nothing is
    // sorted and nothing of the table's size is walked. The tallies are zero between uses.
    void beginSparseTally(std::uint64_t cellCount, std::uint32_t r);
    void sparseTally(std::uint64_t cell) {
        if (sparseTally_[cell]++ == 0) {
            sparseCells_.push_back(cell);
        }
        if (blockTally_[cell / tallyR_]++ == 0) {
            touchedBlocks_.push_back(cell / tallyR_);
        }
    }
    double sparseTallyScore(std::uint64_t cellCount, PriorSetting prior, std::size_t caseCount);

    // The counts of a table far larger than the cases, some of them fractions: whole counts
    // tallied first, then a cell that takes a posterior starts from its tally and adds in case
    // order, as a dense table would. beginCounts, tally and add, then sparseCountsScore scores
    // them block by block in the order first met and zeroes them again.
    void beginCounts(std::uint64_t cellCount, std::uint32_t childStates);
    void tally(std::uint64_t cell) {
        ++whole_[cell];
        touch(cell);
    }
    void add(std::uint64_t cell, double value) {
        if (started_[cell] == 0) {
            started_[cell] = 1;
            fraction_[cell] = whole_[cell];
            touch(cell);
        }
        fraction_[cell] += value;
    }
    double sparseCountsScore(std::uint64_t cellCount, PriorSetting prior, std::size_t caseCount);

  private:
    // logGamma(base + n) for n = 0 .. length: the very values logGamma would give.
    struct LogGammaRun {
        double base = 0.0;
        std::vector<double> shifted;
    };
    static constexpr std::size_t kLogGammaRuns = 32;
    const LogGammaRun& logGammaRun(double base, std::size_t length);
    // The runs of the cells' and the blocks' terms. Room for both is made first, so that the
    // second lookup cannot evict the first. Callers take them after walking the cases: taken
    // before, as one lookup ahead of the walk, they made the 2 000-gene climb a third slower
    // (measured).
    std::pair<const LogGammaRun&, const LogGammaRun&> termRuns(double alpha, std::uint32_t r,
                                                               std::size_t caseCount);
    void touch(std::uint64_t cell) {
        const std::uint64_t block = cell / countsR_;
        if (blockSeen_[block] == 0) {
            blockSeen_[block] = 1;
            blocks_.push_back(block);
        }
    }

    std::deque<LogGammaRun> logGammaRuns_;  // a deque: references stay valid as it grows

    std::uint32_t tallyR_ = 1;
    std::vector<std::uint64_t> sparseCells_;    // the cells counted, in the order first met
    std::vector<std::uint64_t> touchedBlocks_;  // the same for the blocks
    std::vector<std::uint32_t> sparseTally_;    // zero between calls
    std::vector<std::uint32_t> blockTally_;     // zero between calls

    std::uint32_t countsR_ = 1;
    std::vector<std::uint32_t> whole_;
    std::vector<double> fraction_;
    std::vector<std::uint8_t> started_;
    std::vector<std::uint8_t> blockSeen_;
    std::vector<std::uint64_t> blocks_;  // in the order first met
    std::vector<double> blockCounts_;
};

}  // namespace quillmap
