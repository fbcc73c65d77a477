// The Cluster 3.0 ".cdt"/".gtr" pair on arbitrary bytes: the first byte picks the cutoff, the
// rest is the ".cdt" text, then a record separator (0x1E), then the ".gtr" text. Either a
// UserError, or a cut in which every gene is a gene read and lies in at most one cluster.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clusters/cdt_file.h"
#include "clusters/gene_tree_cut.h"
#include "clusters/gtr_file.h"
#include "common/user_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const double cutoff = (data[0] % 101) / 100.0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = text.find('\x1e');
    const std::string_view cdt = text.substr(0, split);
    const std::string_view gtr =
        split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    try {
        const quillmap::GeneTable table = quillmap::readCdtText(cdt, "fuzz.cdt");
        if (table.rows.empty()) {
            return 0;
        }
        const auto joins = quillmap::readGtrText(
            gtr, static_cast<std::uint32_t>(table.rows.size()), "fuzz.gtr");
        const auto clusters = quillmap::cutGeneTree(joins, cutoff);
        std::vector<bool> seen(table.rows.size(), false);
        for (const auto& cluster : clusters) {
            for (const std::uint32_t gene : cluster) {
                if (gene >= seen.size() || seen[gene]) {
                    std::abort();
                }
                seen[gene] = true;
            }
        }
        std::vector<std::vector<double>> profiles;
        std::vector<std::vector<bool>> present;
        quillmap::computeProfiles(table, clusters, profiles, present);
    } catch (const quillmap::UserError&) {
    }
    return 0;
}
