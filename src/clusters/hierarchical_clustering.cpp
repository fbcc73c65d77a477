/*
 * Builds a tree over matrix rows by joining the two closest clusters again and again. All pair
 * distances are computed once into a triangle; each join then reuses the slot of one partner,
 * updates that slot's distances by the linkage rule and repairs the nearest-neighbour table. The
 * resulting joins name rows by number and earlier joins by negated position, and both orientJoins
 * and leafOrder rely on that coding and on children preceding their parents. Call orientJoins
 * before leafOrder if the leaves should follow the oriented tree.
 */
#include "clusters/hierarchical_clustering.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quillmap {

namespace {

// The distance of two profiles over the columns where both have a value.
double profileDistance(const double* x, const std::uint8_t* xPresent, const double* y,
                       const std::uint8_t* yPresent, std::size_t columns, Distance distance) {
    double count = 0.0;
    if (distance == Distance::Euclidean) {
        double sum = 0.0;
        for (std::size_t c = 0; c < columns; ++c) {
            if (xPresent[c] && yPresent[c]) {
                const double d = x[c] - y[c];
                sum += d * d;
                count += 1.0;
            }
        }
        // The mean of the squared differences, without a root: (1, 2) and (3, 2) give 4 / 2 = 2.
        // Dividing by the shared columns keeps pairs with different gaps comparable; no shared
        // column gives 0.
        return count > 0.0 ? sum / count : 0.0;
    }
    double sumX = 0.0;
    double sumY = 0.0;
    double sumXY = 0.0;
    double sumXX = 0.0;
    double sumYY = 0.0;
    for (std::size_t c = 0; c < columns; ++c) {
        if (xPresent[c] && yPresent[c]) {
            sumX += x[c];
            sumY += y[c];
            sumXY += x[c] * y[c];
            sumXX += x[c] * x[c];
            sumYY += y[c] * y[c];
            count += 1.0;
        }
    }
    if (count == 0.0) {
        return 0.0;
    }
    // Centres the sums afterwards, so one pass over the columns is enough. For 1, 2, 3 and 2, 4,
    // 6: 28 - 6 * 12 / 3 = 4, 14 - 12 = 2 and 56 - 48 = 8, so r = 4 / sqrt(16) = 1 and the
    // distance is 0.
    if (distance != Distance::Uncentered) {
        sumXY -= sumX * sumY / count;
        sumXX -= sumX * sumX / count;
        sumYY -= sumY * sumY / count;
    }
    // A profile without spread has no correlation and gets the distance of r = 0. The test also
    // catches a spread that rounding pushed below zero, before it reaches the root and the
    // division.
    if (sumXX <= 0.0 || sumYY <= 0.0) {
        return 1.0;
    }
    const double r = sumXY / std::sqrt(sumXX * sumYY);
    // Opposite profiles are farthest apart at 2, but count as equal at 0 with Absolute.
    return distance == Distance::Absolute ? 1.0 - std::fabs(r) : 1.0 - r;
}

// Profiles of the current clusters with a fast path for rows without missing values: their
// correlations are dot products of rows scaled (and for centred distances centred) once.
class Profiles {
  public:
    // Works on copies of the values and masks, because setMean overwrites rows as clusters merge.
    Profiles(const ExpressionMatrix& matrix, Distance distance)
        : columns_(matrix.columns),
          distance_(distance),
          values_(matrix.values),
          present_(matrix.present),
          complete_(matrix.rows, 0),
          scaled_(matrix.values.size(), 0.0) {
        for (std::size_t r = 0; r < matrix.rows; ++r) {
            rescale(r);
        }
    }

    double between(std::size_t a, std::size_t b) const {
        // Both rows must have a scaled form; a single incomplete one sends the pair to
        // profileDistance, which measures the same distance from the raw values.
        if (complete_[a] && complete_[b] && distance_ != Distance::Euclidean) {
            const double* x = &scaled_[a * columns_];
            const double* y = &scaled_[b * columns_];
            double dot = 0.0;
            for (std::size_t c = 0; c < columns_; ++c) {
                dot += x[c] * y[c];
            }
            return distance_ == Distance::Absolute ? 1.0 - std::fabs(dot) : 1.0 - dot;
        }
        return profileDistance(&values_[a * columns_], &present_[a * columns_],
                               &values_[b * columns_], &present_[b * columns_], columns_,
                               distance_);
    }

    // Replaces profile a by the mean of the given per-column sums and counts.
    void setMean(std::size_t a, const double* sums, const std::uint32_t* counts) {
        for (std::size_t c = 0; c < columns_; ++c) {
            present_[a * columns_ + c] = counts[c] > 0 ? 1 : 0;
            values_[a * columns_ + c] = counts[c] > 0 ? sums[c] / counts[c] : 0.0;
        }
        // Has to follow the new values: the scaled row and its flag still describe the old
        // profile.
        rescale(a);
    }

    const double* values(std::size_t a) const { return &values_[a * columns_]; }
    const std::uint8_t* present(std::size_t a) const { return &present_[a * columns_]; }

  private:
    // A complete row with spread gets its unit-length form; any other row takes the slow path.
    void rescale(std::size_t r) {
        // Cleared first, so that each early return below leaves the row on the slow path and its
        // old scaled values unread.
        complete_[r] = 0;
        if (distance_ == Distance::Euclidean || columns_ == 0) {
            return;
        }
        const double* x = &values_[r * columns_];
        const std::uint8_t* mask = &present_[r * columns_];
        double mean = 0.0;
        for (std::size_t c = 0; c < columns_; ++c) {
            // One gap is enough to give up: the mean and length would depend on which columns the
            // other row shares.
            if (!mask[c]) {
                return;
            }
            mean += x[c];
        }
        // Uncentered correlation measures from zero, so its rows are just brought to unit length.
        mean = distance_ == Distance::Uncentered ? 0.0 : mean / static_cast<double>(columns_);
        double norm = 0.0;
        for (std::size_t c = 0; c < columns_; ++c) {
            norm += (x[c] - mean) * (x[c] - mean);
        }
        // A row without spread would be divided by zero; the negated test also stops a norm that
        // is not a number.
        if (!(norm > 0.0)) {
            return;
        }
        norm = std::sqrt(norm);
        double* z = &scaled_[r * columns_];
        for (std::size_t c = 0; c < columns_; ++c) {
            // The row 1, 2, 3 becomes about -0.707, 0, 0.707. Its dot product with itself is 1,
            // the correlation, so the distance is 0.
            z[c] = (x[c] - mean) / norm;
        }
        complete_[r] = 1;
    }

    std::size_t columns_;
    Distance distance_;
    std::vector<double> values_;
    std::vector<std::uint8_t> present_;
    std::vector<std::uint8_t> complete_;
    std::vector<double> scaled_;
};

// The lower triangle of the distance matrix between slots, one double per pair.
class Triangle {
  public:
    explicit Triangle(std::size_t n) : cells_(n < 2 ? 0 : n * (n - 1) / 2) {}
    double& at(std::size_t i, std::size_t j) {
        // The larger index picks the row, so both orders reach the same cell: (3, 1) and (1, 3)
        // give 3 * 2 / 2 + 1 = 4. The indexes must differ, since (2, 2) would land on the cell of
        // (3, 0).
        return i > j ? cells_[i * (i - 1) / 2 + j] : cells_[j * (j - 1) / 2 + i];
    }

  private:
    std::vector<double> cells_;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

std::vector<ClusterJoin> clusterRows(const ExpressionMatrix& matrix, Distance distance,
                                     Linkage linkage) {
    std::vector<ClusterJoin> joins;
    clusterRows(matrix, distance, linkage, joins, {}, neverCancelled());
    return joins;
}

bool clusterRows(const ExpressionMatrix& matrix, Distance distance, Linkage linkage,
                 std::vector<ClusterJoin>& joins, const ProgressSink& progress,
                 const Cancellation& cancel) {
    const std::size_t n = matrix.rows;
    // Checked before joins is touched, so the caller's list survives this exception. From here on,
    // a false result means the run was stopped, and joins is then empty.
    if (matrix.values.size() != n * matrix.columns || matrix.present.size() != n * matrix.columns) {
        throw std::invalid_argument("expression matrix of the wrong size");
    }
    joins.clear();
    if (n < 2) {
        return true;
    }
    // Reports every few rows or joins: often enough for a progress bar, rarely enough to cost
    // nothing beside the work.
    constexpr std::size_t kReportEvery = 64;
    // Half of the steps are matrix rows, half are joins. With 1000 rows the total is 1998, and
    // join 64 reports 999 + 64 = 1063.
    const std::uint64_t total = 2 * (static_cast<std::uint64_t>(n) - 1);
    const auto goOn = [&](std::uint64_t done) {
        return keepGoing(progress, cancel, ProgressStep{"clustering", done, total});
    };
    if (!goOn(0)) {
        return false;
    }
    joins.reserve(n - 1);
    Profiles profiles(matrix, distance);
    // The largest allocation here, growing with the square of the rows: 10000 rows need 49995000
    // doubles, about 400 MB.
    Triangle d(n);
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            d.at(i, j) = profiles.between(i, j);
        }
        if (i % kReportEvery == 0 && !goOn(i)) {
            joins.clear();
            return false;
        }
    }

    // Slot s holds a current cluster while active; its code and size.
    std::vector<std::uint8_t> active(n, 1);
    // A row number until the slot takes part in a join k, then -k; these values go straight into
    // the joins.
    std::vector<std::int64_t> code(n);
    std::vector<double> size(n, 1.0);
    for (std::size_t s = 0; s < n; ++s) {
        code[s] = static_cast<std::int64_t>(s);
    }
    // Centroid linkage keeps per-column sums and counts of every member value.
    std::vector<double> sums;
    std::vector<std::uint32_t> counts;
    if (linkage == Linkage::Centroid) {
        sums.assign(n * matrix.columns, 0.0);
        counts.assign(n * matrix.columns, 0);
        for (std::size_t k = 0; k < n * matrix.columns; ++k) {
            if (matrix.present[k]) {
                sums[k] = matrix.values[k];
                counts[k] = 1;
            }
        }
    }
    // Each active slot's nearest other slot and the distance to it, so that the closest pair
    // is found in one pass over the slots; a row is rescanned only when its neighbour changed.
    std::vector<std::size_t> nearest(n, 0);
    std::vector<double> nearestDistance(n, kInfinity);
    const auto rescan = [&](std::size_t s) {
        nearest[s] = s;
        nearestDistance[s] = kInfinity;
        for (std::size_t t = 0; t < n; ++t) {
            // The strict comparison gives ties to the lowest slot, which keeps the result
            // repeatable. When no other slot is active, the slot names itself at infinite
            // distance, as happens after the last join.
            if (t != s && active[t] && d.at(s, t) < nearestDistance[s]) {
                nearestDistance[s] = d.at(s, t);
                nearest[s] = t;
            }
        }
    };
    for (std::size_t s = 0; s < n; ++s) {
        rescan(s);
    }

    for (std::size_t join = 1; join < n; ++join) {
        if (join % kReportEvery == 0 && !goOn(n - 1 + join)) {
            joins.clear();
            return false;
        }
        // n marks that no active slot has been seen yet. Ties go to the lowest slot here too.
        std::size_t a = n;
        for (std::size_t s = 0; s < n; ++s) {
            if (active[s] && (a == n || nearestDistance[s] < nearestDistance[a])) {
                a = s;
            }
        }
        std::size_t b = nearest[a];
        const double joined = nearestDistance[a];
        // The lower slot survives, whichever of the two was found first.
        if (b < a) {
            std::swap(a, b);
        }
        // Must come before code[a] is overwritten below. If rows 0 and 2 of three join first, this
        // records {0, 2}; slot 0 then has code -1 and the next join is {-1, 1}.
        joins.push_back({code[a], code[b], joined});

        // The new cluster takes slot a; slot b goes.
        active[b] = 0;
        if (linkage == Linkage::Centroid) {
            const std::size_t m = matrix.columns;
            for (std::size_t c = 0; c < m; ++c) {
                // Adding sums and counts weighs each member value alike: two values summing to 6
                // and a single 9 give 15 / 3 = 5, not the 6 that a mean of the two means would
                // give.
                sums[a * m + c] += sums[b * m + c];
                counts[a * m + c] += counts[b * m + c];
            }
            profiles.setMean(a, &sums[a * m], &counts[a * m]);
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k] || k == a) {
                continue;
            }
            // A reference, so the cases write straight into the triangle. The cells of slot b
            // still hold its distances from before the join, although it is no longer active.
            double& toA = d.at(a, k);
            const double toB = d.at(b, k);
            switch (linkage) {
                case Linkage::Average:
                    // Needs the sizes from before the join, so size[a] may grow only after this
                    // loop. Two members at 0.3 and one at 0.6 give (0.6 + 0.6) / 3 = 0.4.
                    toA = (size[a] * toA + size[b] * toB) / (size[a] + size[b]);
                    break;
                case Linkage::Complete:
                    toA = std::max(toA, toB);
                    break;
                case Linkage::Single:
                    toA = std::min(toA, toB);
                    break;
                case Linkage::Centroid:
                    // Measured anew from the mean that setMean has just stored. Centroids can move
                    // closer to other clusters, so a later join may have a smaller distance than
                    // an earlier one.
                    toA = profiles.between(a, k);
                    break;
            }
        }
        size[a] += size[b];
        code[a] = -static_cast<std::int64_t>(join);

        // Every distance of slot a may have changed, so its old neighbour tells nothing.
        rescan(a);
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k] || k == a) {
                continue;
            }
            // A slot that pointed to a or b lost that neighbour or may now be farther from it, so
            // another slot can be nearest. For the others just the distance to a changed, and one
            // comparison is enough.
            if (nearest[k] == a || nearest[k] == b) {
                rescan(k);
            } else if (d.at(a, k) < nearestDistance[k]) {
                nearestDistance[k] = d.at(a, k);
                nearest[k] = a;
            }
        }
    }
    // The answer is ignored: all joins are made, so a stop requested now has nothing left to
    // prevent.
    goOn(total);
    return true;
}

// Puts the child with the smaller mean row number on the left, so that leaves stay near their
// input order. Needs joins in building order, since a child's totals must be filled in before its
// parent reads them.
void orientJoins(std::vector<ClusterJoin>& joins) {
    // Sum and count of the row numbers under each join; means compared by cross-multiplying
    // (exact in 64 bits below about two million rows).
    std::vector<std::uint64_t> sum(joins.size() + 1, 0);
    std::vector<std::uint64_t> count(joins.size() + 1, 0);
    const auto totals = [&](std::int64_t child) {
        if (child >= 0) {
            return std::make_pair(static_cast<std::uint64_t>(child), std::uint64_t{1});
        }
        const auto k = static_cast<std::size_t>(-child);
        return std::make_pair(sum[k], count[k]);
    };
    for (std::size_t k = 1; k <= joins.size(); ++k) {
        ClusterJoin& join = joins[k - 1];
        const auto [leftSum, leftCount] = totals(join.left);
        const auto [rightSum, rightCount] = totals(join.right);
        // Compares the means without dividing: row 4 against rows 0 and 5 gives 4 * 2 = 8 over 5 *
        // 1 = 5, so they are swapped, 4 being above 2.5. Equal means keep their order.
        if (leftSum * rightCount > rightSum * leftCount) {
            std::swap(join.left, join.right);
        }
        sum[k] = leftSum + rightSum;
        count[k] = leftCount + rightCount;
    }
}

// Lists the rows as they stand from left to right in the tree, walking down from the last join
// with a stack of its own, so that a deep tree can not exhaust the call stack.
std::vector<std::uint32_t> leafOrder(const std::vector<ClusterJoin>& joins, std::size_t rows) {
    std::vector<std::uint32_t> order;
    order.reserve(rows);
    // Without joins there is no root to start from; the rows, at most one after a completed
    // clustering, are listed by number.
    if (joins.empty()) {
        for (std::size_t r = 0; r < rows; ++r) {
            order.push_back(static_cast<std::uint32_t>(r));
        }
        return order;
    }
    std::vector<std::int64_t> pending{-static_cast<std::int64_t>(joins.size())};
    while (!pending.empty()) {
        const std::int64_t child = pending.back();
        pending.pop_back();
        if (child >= 0) {
            order.push_back(static_cast<std::uint32_t>(child));
            continue;
        }
        const ClusterJoin& join = joins[static_cast<std::size_t>(-child) - 1];
        // Pushed before the left child so that it is popped after it: {0, 2} and {-1, 1} give 0,
        // 2, 1.
        pending.push_back(join.right);
        pending.push_back(join.left);
    }
    return order;
}

// The match is exact, including case, and an unknown name leaves distance as it was. The accepted
// words are those distanceName returns, so the two must change together.
bool parseDistance(std::string_view text, Distance& distance) {
    if (text == "pearson") {
        distance = Distance::Pearson;
    } else if (text == "uncentered") {
        distance = Distance::Uncentered;
    } else if (text == "absolute") {
        distance = Distance::Absolute;
    } else if (text == "euclidean") {
        distance = Distance::Euclidean;
    } else {
        return false;
    }
    return true;
}

// Follows the same rules as parseDistance, paired with linkageName.
bool parseLinkage(std::string_view text, Linkage& linkage) {
    if (text == "average") {
        linkage = Linkage::Average;
    } else if (text == "complete") {
        linkage = Linkage::Complete;
    } else if (text == "single") {
        linkage = Linkage::Single;
    } else if (text == "centroid") {
        linkage = Linkage::Centroid;
    } else {
        return false;
    }
    return true;
}

std::string_view distanceName(Distance distance) {
    switch (distance) {
        case Distance::Pearson:
            return "pearson";
        case Distance::Uncentered:
            return "uncentered";
        case Distance::Absolute:
            return "absolute";
        case Distance::Euclidean:
            return "euclidean";
    }
    // Reached just by a value outside the enumeration, which gets the name of the first entry.
    return "pearson";
}

std::string_view linkageName(Linkage linkage) {
    switch (linkage) {
        case Linkage::Average:
            return "average";
        case Linkage::Complete:
            return "complete";
        case Linkage::Single:
            return "single";
        case Linkage::Centroid:
            return "centroid";
    }
    return "average";
}

}  // namespace quillmap
