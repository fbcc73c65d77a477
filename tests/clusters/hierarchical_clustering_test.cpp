/*
 * Checks the row clustering against a second, slow implementation kept here, then against stored
 * tree files, and last checks how numbers are printed. Random matrices go through both clusterRows
 * and referenceClustering, and leafSets turns the resulting tree into sets of genes so that the
 * two can be compared join by join. The stored example runs the whole way from an input file to
 * the written tree and data files. Missing values are NaN in the reference data; toMatrix turns
 * them into presence flags before clusterRows sees them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clusters/cluster_output.h"
#include "clusters/cluster_text.h"
#include "clusters/gtr_file.h"
#include "clusters/hierarchical_clustering.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
using testing::RecordingPrompter;
using testing::TempDir;

const std::filesystem::path kExamples = QUILLMAP_EXAMPLES_DIR;

using Matrix = std::vector<std::vector<double>>;  // NaN for a missing value

// Reference definitions, written out plainly: the columns both profiles have, a two-pass
// correlation, and linkage recomputed from the member sets at every step.
double referenceDistance(const std::vector<double>& x, const std::vector<double>& y,
                         Distance distance) {
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t c = 0; c < x.size(); ++c) {
        if (!std::isnan(x[c]) && !std::isnan(y[c])) {
            pairs.emplace_back(x[c], y[c]);
        }
    }
    // Without a shared column the answer is 0, the closest possible, and not the 1 of an
    // uncorrelated pair. The return also keeps n from being 0 in the divisions below.
    if (pairs.empty()) {
        return 0.0;
    }
    const double n = static_cast<double>(pairs.size());
    if (distance == Distance::Euclidean) {
        double sum = 0.0;
        for (const auto& [a, b] : pairs) {
            sum += (a - b) * (a - b);
        }
        // The mean of the squared differences, with no square root: {1, 2} and {3, 2} give (4 + 0)
        // / 2 = 2. Dividing by n keeps pairs with different numbers of shared columns on one
        // scale.
        return sum / n;
    }
    double meanX = 0.0;
    double meanY = 0.0;
    // With both means left at 0 the sums below are taken about the origin. Pearson and Absolute
    // subtract the means over the shared columns, not over the whole rows.
    if (distance != Distance::Uncentered) {
        for (const auto& [a, b] : pairs) {
            meanX += a / n;
            meanY += b / n;
        }
    }
    double xy = 0.0;
    double xx = 0.0;
    double yy = 0.0;
    for (const auto& [a, b] : pairs) {
        xy += (a - meanX) * (b - meanY);
        xx += (a - meanX) * (a - meanX);
        yy += (b - meanY) * (b - meanY);
    }
    // A profile that is constant over the shared columns, or a single shared column, has no spread
    // once centred. Dividing by it would give NaN, so the pair counts as uncorrelated.
    if (xx <= 1e-300 || yy <= 1e-300) {
        return 1.0;
    }
    const double r = xy / std::sqrt(xx * yy);
    // For r = -1 the plain form gives 2, the farthest, while Absolute gives 0 and so treats
    // opposite profiles as alike.
    return distance == Distance::Absolute ? 1.0 - std::fabs(r) : 1.0 - r;
}

struct ReferenceJoin {
    std::set<std::size_t> left;
    std::set<std::size_t> right;
    double distance;
};

std::vector<double> centroidOf(const Matrix& rows, const std::set<std::size_t>& members) {
    std::vector<double> centroid(rows.front().size());
    for (std::size_t c = 0; c < centroid.size(); ++c) {
        double sum = 0.0;
        int count = 0;
        for (const std::size_t m : members) {
            if (!std::isnan(rows[m][c])) {
                sum += rows[m][c];
                ++count;
            }
        }
        // A column missing in all members stays missing in the centroid, so referenceDistance
        // skips it instead of reading a 0.
        centroid[c] = count > 0 ? sum / count : std::nan("");
    }
    return centroid;
}

// Repeats a full search for the closest pair until one cluster is left, so n rows give n - 1
// joins. No distance is carried over from one step to the next.
std::vector<ReferenceJoin> referenceClustering(const Matrix& rows, Distance distance,
                                               Linkage linkage) {
    std::vector<std::set<std::size_t>> clusters;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        clusters.push_back({r});
    }
    const auto between = [&](const std::set<std::size_t>& a, const std::set<std::size_t>& b) {
        if (linkage == Linkage::Centroid) {
            return referenceDistance(centroidOf(rows, a), centroidOf(rows, b), distance);
        }
        double sum = 0.0;
        double low = INFINITY;
        double high = -INFINITY;
        for (const std::size_t x : a) {
            for (const std::size_t y : b) {
                const double d = referenceDistance(rows[x], rows[y], distance);
                sum += d;
                low = std::min(low, d);
                high = std::max(high, d);
            }
        }
        switch (linkage) {
            case Linkage::Single:
                return low;
            case Linkage::Complete:
                return high;
            default:
                return sum / static_cast<double>(a.size() * b.size());
        }
    };
    std::vector<ReferenceJoin> joins;
    while (clusters.size() > 1) {
        double best = INFINITY;
        std::size_t bi = 0;
        std::size_t bj = 1;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            for (std::size_t j = i + 1; j < clusters.size(); ++j) {
                const double d = between(clusters[i], clusters[j]);
                // The strict comparison keeps the first of equal pairs, in order of i and then j.
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        joins.push_back({clusters[bi], clusters[bj], best});
        // The merged cluster keeps slot bi; since bj is larger, the erase does not move it. The
        // join has to be recorded first, while the two sides are still apart.
        clusters[bi].insert(clusters[bj].begin(), clusters[bj].end());
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return joins;
}

// The genes under each side of each join, for comparing trees whatever the child order.
std::vector<std::pair<std::set<std::size_t>, std::set<std::size_t>>> leafSets(
    const std::vector<ClusterJoin>& joins) {
    // under[k] holds the genes below join k, counted from 1, because a negative child -k names
    // join k; under[0] stays empty.
    std::vector<std::set<std::size_t>> under(joins.size() + 1);
    std::vector<std::pair<std::set<std::size_t>, std::set<std::size_t>>> sides;
    const auto leaves = [&under](std::int64_t child) {
        return child >= 0 ? std::set<std::size_t>{static_cast<std::size_t>(child)}
                          : under[static_cast<std::size_t>(-child)];
    };
    // Joins must stand after the joins they refer to, as under[k] is filled here and read by later
    // ones. For joins (0, 1) and (-1, 2) the sides are {0}, {1} and then {0, 1}, {2}.
    for (std::size_t k = 1; k <= joins.size(); ++k) {
        auto left = leaves(joins[k - 1].left);
        auto right = leaves(joins[k - 1].right);
        under[k] = left;
        under[k].insert(right.begin(), right.end());
        sides.emplace_back(std::move(left), std::move(right));
    }
    return sides;
}

// Lays the rows end to end with a flag beside each value: {1, NaN} becomes values 1, 0 and flags
// 1, 0, so only the flag tells a missing cell from a real 0. Needs at least one row.
ExpressionMatrix toMatrix(const Matrix& rows) {
    ExpressionMatrix matrix;
    matrix.rows = rows.size();
    matrix.columns = rows.front().size();
    for (const auto& row : rows) {
        for (const double value : row) {
            matrix.values.push_back(std::isnan(value) ? 0.0 : value);
            matrix.present.push_back(std::isnan(value) ? 0 : 1);
        }
    }
    return matrix;
}

struct Setting {
    Distance distance;
    Linkage linkage;
    double missingShare;
};

class AgainstReference : public ::testing::TestWithParam<Setting> {};

TEST_P(AgainstReference, SameJoinsAndDistancesOnRandomData) {
    std::mt19937 random(17);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int round = 0; round < 3; ++round) {
        Matrix rows(24, std::vector<double>(9));
        for (auto& row : rows) {
            // A level of its own for each row. It changes the uncentered and Euclidean distances
            // between rows, while centring takes it out again for the others.
            const double shift = normal(random);
            for (double& value : row) {
                value = uniform(random) < GetParam().missingShare ? std::nan("")
                                                                 : shift + normal(random);
            }
            // Column 0 is then present in all rows, so no pair falls to the distance 0 of rows
            // without a shared column.
            row[0] = std::isnan(row[0]) ? shift : row[0];  // every row has some value
        }
        const std::vector<ClusterJoin> joins =
            clusterRows(toMatrix(rows), GetParam().distance, GetParam().linkage);
        const std::vector<ReferenceJoin> expected =
            referenceClustering(rows, GetParam().distance, GetParam().linkage);
        ASSERT_EQ(joins.size(), expected.size());
        const auto sides = leafSets(joins);
        for (std::size_t k = 0; k < joins.size(); ++k) {
            EXPECT_NEAR(joins[k].distance, expected[k].distance, 1e-9) << "join " << k + 1;
            // The reference fixes no child order, so the swapped pair passes too; the order of the
            // joins themselves still has to agree.
            const bool same = (sides[k].first == expected[k].left &&
                               sides[k].second == expected[k].right) ||
                              (sides[k].first == expected[k].right &&
                               sides[k].second == expected[k].left);
            EXPECT_TRUE(same) << "join " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AgainstReference,
    ::testing::Values(Setting{Distance::Pearson, Linkage::Average, 0.0},
                      Setting{Distance::Pearson, Linkage::Average, 0.2},
                      Setting{Distance::Pearson, Linkage::Complete, 0.1},
                      Setting{Distance::Pearson, Linkage::Single, 0.1},
                      Setting{Distance::Pearson, Linkage::Centroid, 0.0},
                      Setting{Distance::Pearson, Linkage::Centroid, 0.2},
                      Setting{Distance::Uncentered, Linkage::Average, 0.1},
                      Setting{Distance::Absolute, Linkage::Average, 0.1},
                      Setting{Distance::Absolute, Linkage::Complete, 0.0},
                      Setting{Distance::Euclidean, Linkage::Average, 0.1},
                      Setting{Distance::Euclidean, Linkage::Single, 0.0},
                      Setting{Distance::Euclidean, Linkage::Centroid, 0.1}));

TEST(HierarchicalClustering, ConstantRowsAndRowsWithoutSharedColumns) {
    // A constant row correlates with nothing (distance 1); rows without a shared column are
    // at distance 0.
    const Matrix rows{{1, 1, 1}, {1, 2, 3}, {NAN, NAN, 5}, {2, 4, NAN}};
    const auto joins = clusterRows(toMatrix(rows), Distance::Pearson, Linkage::Single);
    ASSERT_EQ(joins.size(), 3u);
    // Rows 2 and 3 share no column, and rows 1 and 3 are proportional over their two shared
    // columns ({1, 2} and {2, 4}). Two pairs therefore lie at 0, and the first join is 0 whichever
    // is taken.
    EXPECT_DOUBLE_EQ(joins[0].distance, 0.0);
    EXPECT_EQ(clusterRows(toMatrix({{1, 2}}), Distance::Pearson, Linkage::Average).size(), 0u);
}

class BundledExample : public ::testing::TestWithParam<std::pair<Linkage, const char*>> {};

// The example's tree files were made with the C Clustering Library: the same joins, in the
// same order and orientation, with similarities to 1e-9; the data file in the same layout.
TEST_P(BundledExample, MatchesTheStoredTreeFiles) {
    TempDir dir;
    RecordingPrompter prompter;
    const std::string base = (dir.path() / "out").string();
    ASSERT_TRUE(clusterDataFile(kExamples / "expression_sample.txt", base, Distance::Pearson,
                                GetParam().first, prompter));
    const std::string stored = GetParam().second;
    const auto expected = readGtrText(readFile(kExamples / (stored + ".gtr")), 30, "fixture");
    const auto actual = readGtrText(readFile(base + ".gtr"), 30, "ours");
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_EQ(actual[k].left, expected[k].left) << "join " << k + 1;
        EXPECT_EQ(actual[k].right, expected[k].right) << "join " << k + 1;
        EXPECT_NEAR(actual[k].correlation, expected[k].correlation, 1e-9) << "join " << k + 1;
    }
    // Compared as text, so row order and number printing must agree to the last character, while
    // the tree above is parsed first and may differ in the last digits.
    EXPECT_EQ(readFile(base + ".cdt"), readFile(kExamples / (stored + ".cdt")));
}

INSTANTIATE_TEST_SUITE_P(
    Linkages, BundledExample,
    ::testing::Values(std::make_pair(Linkage::Average, "expression_sample"),
                      std::make_pair(Linkage::Centroid, "expression_sample_centroid")));

struct NumberCase {
    double value;
    const char* text;
};

class ShortestNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ShortestNumber, PrintsAsPythonDoes) {
    EXPECT_EQ(shortestNumber(GetParam().value), GetParam().text);
}

// The cases stand on both sides of the change to exponent form: 0.0001 is written out, 1e-05 is
// not. A whole number keeps its .0, and the last case needs all sixteen digits.
INSTANTIATE_TEST_SUITE_P(Cases, ShortestNumber,
                         ::testing::Values(NumberCase{0.0, "0.0"}, NumberCase{5.701, "5.701"},
                                           NumberCase{-0.346, "-0.346"}, NumberCase{1.0, "1.0"},
                                           NumberCase{120.0, "120.0"}, NumberCase{1e-4, "0.0001"},
                                           NumberCase{1e-5, "1e-05"},
                                           NumberCase{1.5e16, "1.5e+16"},
                                           NumberCase{123456789012345.0, "123456789012345.0"},
                                           NumberCase{0.9827994075943038, "0.9827994075943038"}));

}  // namespace
}  // namespace quillmap
