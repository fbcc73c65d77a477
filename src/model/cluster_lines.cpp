/*
 * Prints one tab-separated row per cluster, taking the number of cells from the first profile so
 * that the rows line up.
 */
#include "model/cluster_lines.h"

namespace quillmap {

void writeClusterLines(std::ostream& out, const BayesNet& net) {
    if (!net.geneClusters) {
        return;
    }
    const GeneClusterData& data = *net.geneClusters;
    const std::size_t experiments = data.profiles.empty() ? 0 : data.profiles.front().size();
    for (std::size_t i = 0; i < data.clusters.size(); ++i) {
        const auto name = data.clusterNames.find(static_cast<std::uint32_t>(i));
        if (name != data.clusterNames.end()) {
            out << name->second;
        }
        out << '\t';
        for (std::size_t j = 0; j < experiments; ++j) {
            const bool present = i < data.profilePresent.size() &&
                                 j < data.profilePresent[i].size() && data.profilePresent[i][j];
            if (present && j < data.profiles[i].size()) {
                out << data.profiles[i][j];
            }
            // The separator follows even an empty cell: values 1.5, absent, 2 give the name, tab,
            // 1.5, tab, tab, 2, line feed.
            out << (j + 1 < experiments ? '\t' : '\n');
        }
        // Without experiments the loop above has not ended the row.
        if (experiments == 0) {
            out << '\n';
        }
    }
}

}  // namespace quillmap
