/*
 * Turns a gene tree and its table into named clusters with profiles, then writes them as cluster
 * files. Both writing paths share one loading step, which builds a separate data object and
 * touches no network. One path writes that object as read; the other lets a review rename clusters
 * or cancel first, and hands the object to the network only after the files are written.
 */
#include "clusters/read_clusters.h"

#include "clusters/cdt_file.h"
#include "clusters/cluster_files.h"
#include "clusters/cluster_nodes.h"
#include "clusters/cluster_text.h"
#include "clusters/gene_tree_cut.h"
#include "clusters/gtr_file.h"
#include "common/text.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

// The path without its extension and the dot before it.
std::string withoutExtension(const std::filesystem::path& path, std::string_view extension) {
    std::string text = path.string();
    // The extension comes without its dot: "cdt" cuts 4 characters, so "a/x.cdt" gives "a/x".
    const std::size_t cut = extension.size() + 1;
    text.resize(text.size() >= cut ? text.size() - cut : 0);
    return text;
}

}  // namespace

std::unique_ptr<GeneClusterData> loadGeneClusters(const std::filesystem::path& cdtPath,
                                                  std::string_view extension,
                                                  const std::string& cutoffText, double cutoff) {
    const std::string cdtName = cdtPath.filename().string();
    const GeneTable table = readCdtText(readClusterText(cdtPath, cdtName), cdtName);
    if (table.rows.empty()) {
        return nullptr;
    }
    const std::string base = withoutExtension(cdtPath, extension);
    const std::filesystem::path gtrPath = base + ".gtr";
    const std::string gtrName = gtrPath.filename().string();
    const std::vector<TreeJoin> joins =
        readGtrText(readClusterText(gtrPath, gtrName),
                    static_cast<std::uint32_t>(table.rows.size()), gtrName);

    auto data = std::make_unique<GeneClusterData>();
    for (std::size_t j = 0; j < table.experimentNames.size(); ++j) {
        data->experimentNames[static_cast<std::uint32_t>(j)] = table.experimentNames[j];
    }
    for (const GeneRow& row : table.rows) {
        data->geneNames[row.number] = row.name;
    }
    data->clusters = cutGeneTree(joins, cutoff);
    for (std::size_t i = 0; i < data->clusters.size(); ++i) {
        data->clusterNames[static_cast<std::uint32_t>(i)] = "CLUSTER" + std::to_string(i);
    }
    computeProfiles(table, data->clusters, data->profiles, data->profilePresent);
    // The text goes in as typed, so "0.5" and "0.50" cut the tree alike but give the bases "x_0.5"
    // and "x_0.50".
    data->clusterFileBase = base + "_" + cutoffText;
    return data;
}

std::filesystem::path writeTreeClusters(const std::filesystem::path& cdtPath,
                                        const std::string& cutoffText, double cutoff) {
    const std::unique_ptr<GeneClusterData> data =
        loadGeneClusters(cdtPath, "cdt", cutoffText, cutoff);
    if (!data) {
        throw UserError(cdtPath.filename().string() + " has no rows");
    }
    if (!writeClusterFiles(*data)) {
        throw UserError("Error: Failure in writing to gci/_cluster.cdt files \n");
    }
    return data->clusterFileBase + ".gci";
}

bool readClusters(BayesNet& net, const std::filesystem::path& cdtPath, std::string_view extension,
                  const std::string& cutoffText, double cutoff, const ClusterReviewer& review,
                  Prompter& prompter) {
    // Refused before any file is read, since the assignment further down would replace clusters
    // already held.
    if (net.geneClusters || !net.isOwner) {
        return false;
    }
    std::unique_ptr<GeneClusterData> data =
        loadGeneClusters(cdtPath, extension, cutoffText, cutoff);
    if (!data) {
        return false;
    }
    // The review gets a plain pointer, so data keeps ownership and has to stay alive until the
    // edited names are taken.
    ClusterTreeReview tree(data.get());
    if (!review(tree)) {
        return true;
    }
    for (const auto& [index, text] : tree.editedNames()) {
        data->clusterNames[index] = toUpperAscii(text);
    }
    // Written while the network is still unchanged, so a failure here just drops data.
    if (!writeClusterFiles(*data)) {
        return false;
    }
    // createClusterNodes receives only the network, so the clusters have to be in it first; data
    // is null from here on.
    net.geneClusters = std::move(data);
    createClusterNodes(net, prompter);
    return true;
}

}  // namespace quillmap
