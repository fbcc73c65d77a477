#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/progress.h"

namespace quillmap {

// Hierarchical clustering of the rows of an expression table with Cluster 3.0's definitions.
// Distances are taken over the columns where both rows have a value:
//   Pearson     1 - r, r the centred correlation (1 when either row is constant there),
//   Uncentered  1 - r, r without centring,
//   Absolute    1 - |r|, r centred,
//   Euclidean   the mean squared difference;
// and 0 when the rows share no column. Pairwise linkage joins the closest pair of clusters
// again and again: single takes the smallest member distance, complete the largest, average
// the mean; centroid compares the clusters' mean profiles (per column, the mean of the
// members' values there).
enum class Distance { Pearson, Uncentered, Absolute, Euclidean };
enum class Linkage { Average, Complete, Single, Centroid };

// Row-major values with a presence flag per cell (a missing cell's value is ignored).
struct ExpressionMatrix {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<double> values;
    std::vector<std::uint8_t> present;
};

// One join: children as codes (n >= 0 row n, -k the k-th join, from 1) and the linkage distance
// at which they were joined.
struct ClusterJoin {
    std::int64_t left = 0;
    std::int64_t right = 0;
    double distance = 0.0;
};

// The rows.size() - 1 joins in the order they were made. Memory: the distance matrix as one
// triangle of doubles (4 n^2 bytes), plus the profiles for centroid linkage.
std::vector<ClusterJoin> clusterRows(const ExpressionMatrix& matrix, Distance distance,
                                     Linkage linkage);
// The same, reporting rows of the distance matrix and then joins ("clustering", done of
// 2 (rows - 1)) and stopping when asked: false then, with joins left empty.
bool clusterRows(const ExpressionMatrix& matrix, Distance distance, Linkage linkage,
                 std::vector<ClusterJoin>& joins, const ProgressSink& progress,
                 const Cancellation& cancel);

// Puts in each join the child whose rows have the smaller mean row number on the left, the
// order of Cluster 3.0's tree files.
void orientJoins(std::vector<ClusterJoin>& joins);

// The rows as the tree lists them, left subtree first; every row once even without joins.
std::vector<std::uint32_t> leafOrder(const std::vector<ClusterJoin>& joins, std::size_t rows);

bool parseDistance(std::string_view text, Distance& distance);
bool parseLinkage(std::string_view text, Linkage& linkage);
// The names parseDistance and parseLinkage read: "pearson", "average", ...
std::string_view distanceName(Distance distance);
std::string_view linkageName(Linkage linkage);

}  // namespace quillmap
