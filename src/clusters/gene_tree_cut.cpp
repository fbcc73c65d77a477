/*
 * Turns a gene tree into flat clusters and averages the expression values of each one. The cut
 * walks joins from the root down and marks the nodes it collects, so that a subtree inside a
 * cluster does not start another. The gene lists it returns can be passed on to computeProfiles,
 * which looks up each gene's row in the table.
 */
#include "clusters/gene_tree_cut.h"

namespace quillmap {

std::vector<std::vector<std::uint32_t>> cutGeneTree(const std::vector<TreeJoin>& joins,
                                                    double cutoff) {
    std::vector<std::vector<std::uint32_t>> clusters;
    // Nodes count from 1, so slot 0 stays unused.
    std::vector<bool> visited(joins.size() + 1, false);
    std::vector<std::int64_t> pending;  // codes still to collect, the next on top
    for (std::size_t k = joins.size(); k >= 1; --k) {
        // The negated comparison also passes over a correlation that is not a number. With joins
        // {0, 1} at 0.9 and {-1, 2} at 0.5, a cutoff of 0.8 gives {0, 1} and leaves gene 2 out; a
        // cutoff of 0.4 gives {0, 1, 2} at k = 2, and k = 1 is then already visited.
        if (!(joins[k - 1].correlation >= cutoff) || visited[k]) {
            continue;
        }
        std::vector<std::uint32_t> genes;
        pending.assign(1, -static_cast<std::int64_t>(k));
        // Depth first without recursion: trees of thousands of genes are thousands deep.
        while (!pending.empty()) {
            const std::int64_t code = pending.back();
            pending.pop_back();
            if (code >= 0) {
                genes.push_back(static_cast<std::uint32_t>(code));
                continue;
            }
            const auto node = static_cast<std::size_t>(-code);
            visited[node] = true;
            // The right child is pushed first so that the left one is popped first.
            pending.push_back(joins[node - 1].right);
            pending.push_back(joins[node - 1].left);
        }
        clusters.push_back(std::move(genes));
    }
    return clusters;
}

void computeProfiles(const GeneTable& table, const std::vector<std::vector<std::uint32_t>>& clusters,
                     std::vector<std::vector<double>>& profiles,
                     std::vector<std::vector<bool>>& present) {
    const std::size_t experiments = table.experimentNames.size();
    profiles.assign(clusters.size(), std::vector<double>(experiments, 0.0));
    present.assign(clusters.size(), std::vector<bool>(experiments, false));
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        for (std::size_t j = 0; j < experiments; ++j) {
            double sum = 0.0;
            std::size_t count = 0;
            for (const std::uint32_t gene : clusters[c]) {
                // Clusters hold gene numbers, not row positions, so each must have an entry in
                // rowOfGene.
                const GeneRow& row = table.rows[table.rowOfGene[gene]];
                if (row.present[j]) {
                    sum += row.values[j];
                    ++count;
                }
            }
            if (count > 0) {
                // Missing values do not pull the mean down: 2.0, missing and 4.0 give 3.0.
                profiles[c][j] = sum / static_cast<double>(count);
                present[c][j] = true;
            }
        }
    }
}

}  // namespace quillmap
