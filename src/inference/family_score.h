#pragma once

#include <cstdint>

#include "model/bayes_net.h"
#include "tables/family_table.h"

namespace quillmap {

// Dirichlet pseudo-count per cell: 1 for "uniform prior =1" (0), N / cells for an equivalent
// sample size N > 0, -1 when no prior is set.
double cellPrior(PriorSetting prior, std::uint64_t cellCount);

// Bayesian Dirichlet log score of the parent configuration whose block starts at start.
// Returns 1.0 for a start past the end or not on a block boundary, and for a table with
// evidence.
double configScore(const FamilyTable& table, std::uint64_t start, PriorSetting prior);

// Sum of the configuration scores of every block. No structure prior is added.
double familyScore(const FamilyTable& table, PriorSetting prior);

enum class CountsKind { Expected, Saved };

// The family score of a node over its expected or saved counts under the network's prior;
// the unset score when the prior is unset or the node has no such table.
double nodeFamilyScore(const BayesNet& net, const BnNode& node, CountsKind which);

// scoreSum := the sum of every node's family score over its expected counts.
void networkScore(BayesNet& net);

}  // namespace quillmap
