/*
 * Writes the gene clusters as two text files, a profile table and a list of members and names.
 * Each text is built whole in memory and then streamed, and the two stream writers know nothing of
 * paths. The file-level function runs them into temporary files and starts renaming after both
 * texts are complete on disk. Failures are reported by a false result, with leftover temporaries
 * removed.
 */
#include "clusters/cluster_files.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "common/number_format.h"

namespace quillmap {

namespace {

// A cluster, gene or experiment without an entry gets an empty name. Looking it up with find
// leaves the map as it was.
std::string nameOf(const std::map<std::uint32_t, std::string>& names, std::size_t index) {
    const auto found = names.find(static_cast<std::uint32_t>(index));
    return found == names.end() ? std::string() : found->second;
}

// The first profile sets the width for all clusters; the experiment names decide when there are no
// profiles.
std::size_t experimentCount(const GeneClusterData& data) {
    return data.profiles.empty() ? data.experimentNames.size() : data.profiles.front().size();
}

// Appended as text, so a dot inside the base name is not taken for an extension and cut off.
std::filesystem::path withSuffix(const std::string& base, const char* suffix) {
    return std::filesystem::path(base + suffix);
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Writes one file's text into a temporary file beside it; the temporary path, or empty.
std::filesystem::path writeTemporary(const std::filesystem::path& target,
                                     const std::function<void(std::ostream&)>& write) {
    // The temporary lies in the target's own directory, so the later rename stays within one file
    // system.
    std::filesystem::path temporary = target;
    temporary += ".tmp-cluster";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return {};
    }
    write(out);
    out.close();
    // Tested after close because buffered output may fail only when it is flushed. The stream
    // keeps its failure state, so an earlier failed write shows here too.
    if (out.fail()) {
        removeQuietly(temporary);
        return {};
    }
    return temporary;
}

}  // namespace

void writeClusterTable(std::ostream& out, const GeneClusterData& data) {
    const std::size_t experiments = experimentCount(data);
    std::string text = "GID\tNAME\tGWEIGHT\t";
    for (std::size_t j = 0; j < experiments; ++j) {
        text += nameOf(data.experimentNames, j);
        if (j + 1 < experiments) {
            text += '\t';
        }
    }
    text += '\n';
    for (std::size_t i = 0; i < data.clusters.size(); ++i) {
        // The GID and GWEIGHT cells stay empty. With two experiments and only the first present, a
        // row is tab, name, two tabs, value, tab, newline.
        text += '\t';
        text += nameOf(data.clusterNames, i);
        text += "\t\t";
        for (std::size_t j = 0; j < experiments; ++j) {
            // Bounds are checked on profilePresent alone, so profiles must hold a value wherever a
            // cell is marked present.
            if (i < data.profilePresent.size() && j < data.profilePresent[i].size() &&
                data.profilePresent[i][j]) {
                appendGeneral(text, data.profiles[i][j]);
            }
            text += j + 1 < experiments ? '\t' : '\n';
        }
        // The last experiment normally ends the line; without experiments the row needs its own
        // newline.
        if (experiments == 0) {
            text += '\n';
        }
    }
    out << text;
}

void writeClusterInformation(std::ostream& out, const GeneClusterData& data) {
    const std::size_t count = data.clusters.size();
    std::string text = std::to_string(count) + '\n';
    for (const std::vector<std::uint32_t>& genes : data.clusters) {
        for (std::size_t g = 0; g < genes.size(); ++g) {
            text += std::to_string(genes[g]);
            text += g + 1 < genes.size() ? '\t' : '\n';
        }
        // An empty cluster keeps a blank line, so the line position still gives the cluster index.
        // Clusters {0, 2} and {} give the lines "2", "0 tab 2" and a blank one.
        if (genes.empty()) {
            text += '\n';
        }
    }
    text += std::to_string(count) + '\n';
    for (std::size_t i = 0; i < count; ++i) {
        text += std::to_string(i) + '\t' + nameOf(data.clusterNames, i) + '\n';
    }
    const std::size_t geneCount = data.geneNames.size();
    text += std::to_string(geneCount) + '\n';
    // Goes by count, so gene numbers are taken to run from 0 without gaps.
    for (std::size_t i = 0; i < geneCount; ++i) {
        text += std::to_string(i) + '\t' + nameOf(data.geneNames, i) + '\n';
    }
    out << text;
}

bool writeClusterFiles(const GeneClusterData& data) {
    const std::filesystem::path table = withSuffix(data.clusterFileBase, "_cluster.cdt");
    const std::filesystem::path information = withSuffix(data.clusterFileBase, ".gci");
    const std::filesystem::path tableTemporary =
        writeTemporary(table, [&data](std::ostream& out) { writeClusterTable(out, data); });
    if (tableTemporary.empty()) {
        return false;
    }
    const std::filesystem::path informationTemporary = writeTemporary(
        information, [&data](std::ostream& out) { writeClusterInformation(out, data); });
    if (informationTemporary.empty()) {
        removeQuietly(tableTemporary);
        return false;
    }
    // Both texts are complete here, so a full disk while writing can't have touched the earlier
    // files.
    std::error_code error;
    std::filesystem::rename(tableTemporary, table, error);
    if (error) {
        removeQuietly(tableTemporary);
        removeQuietly(informationTemporary);
        return false;
    }
    std::filesystem::rename(informationTemporary, information, error);
    if (error) {
        removeQuietly(informationTemporary);
        return false;
    }
    return true;
}

}  // namespace quillmap
