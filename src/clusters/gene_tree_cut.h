#pragma once

#include <cstdint>
#include <vector>

#include "clusters/cdt_file.h"
#include "clusters/gtr_file.h"

namespace quillmap {

// Cuts a gene tree into clusters: the joins are visited from the last (the root) back to the
// first; a join whose correlation is at least the cutoff and that lies under no cluster yet
// starts one, holding the genes of its subtree, left subtree first. Each cluster is thus a
// largest subtree whose top join reaches the cutoff; genes under no such join are in none.
std::vector<std::vector<std::uint32_t>> cutGeneTree(const std::vector<TreeJoin>& joins,
                                                    double cutoff);

// Per cluster and experiment, the mean of the values its genes have there, and whether any had
// one (0.0 and not present otherwise).
void computeProfiles(const GeneTable& table, const std::vector<std::vector<std::uint32_t>>& clusters,
                     std::vector<std::vector<double>>& profiles,
                     std::vector<std::vector<bool>>& present);

}  // namespace quillmap
