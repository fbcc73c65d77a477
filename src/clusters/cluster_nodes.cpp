/*
 * Keeps gene clusters and the network nodes that stand for them in step. The registry inside the
 * gene-cluster data maps a node's id to its cluster index, and creating, binding, renaming and
 * discarding all go through it. Creation adds and registers every node first, then enters the
 * profiles as cases, then builds tables and counts, and estimates last. Operations that change the
 * set of nodes or their cases are refused unless the network is the owner, while renaming also
 * rewrites the cluster files.
 */
#include "clusters/cluster_nodes.h"

#include <memory>
#include <vector>

#include "clusters/cluster_files.h"
#include "inference/em.h"
#include "model/canvas_node.h"
#include "model/case_binding.h"
#include "model/network_edits.h"
#include "model/node_states.h"

namespace quillmap {

namespace {

constexpr const char* kExperimentCountDiffers =
    "The clusters have a different number of experiments comparing to the current data.\n"
    "Therefore the clusters' expression data will not be loaded into the program.\n"
    "But the clusters will still be loaded as nodes into Baysian network.";

// Cluster 7 lands in column 2 of row 1: x is 2 * 100 + 300 = 500 and y is 1 * 100 + 100 = 200.
constexpr std::int32_t kRowLength = 5;
constexpr std::int32_t kSpacing = 100;
constexpr std::int32_t kFirstX = 300;
constexpr std::int32_t kFirstY = 100;

std::unique_ptr<CanvasNode> makeClusterNode(const GeneClusterData& data, std::uint32_t index) {
    const auto position = static_cast<std::int32_t>(index);
    auto node = std::make_unique<CanvasNode>((position % kRowLength) * kSpacing + kFirstX,
                                             (position / kRowLength) * kSpacing + kFirstY);
    const auto name = data.clusterNames.find(index);
    node->name = name == data.clusterNames.end() ? std::string() : name->second;
    setDataType(*node, DataType::kGeneCluster);
    setStatesText(*node, "down,constant,up");
    setLimitsText(*node, "-1,1");
    // Called once type, states and limits are in place; a node that gets no discretizer is dropped
    // here and never reaches the network.
    if (!createDiscretizer(*node)) {
        return nullptr;
    }
    return node;
}

// Collects the nodes through the registry and skips ids the network no longer has, so clusters
// whose node was deleted drop out. The result is a separate list, which lets a caller delete nodes
// while walking it.
std::vector<BnNode*> clusterNodes(const BayesNet& net) {
    std::vector<BnNode*> nodes;
    if (net.geneClusters && net.geneClusters->clusterRegistry) {
        for (const auto& [id, index] : *net.geneClusters->clusterRegistry) {
            if (BnNode* node = net.findBnNode(id)) {
                nodes.push_back(node);
            }
        }
    }
    return nodes;
}

// Enters the cluster profiles of nodes into the network's cases, one case per experiment (made
// when there are none). False, with nothing entered, when the cases are of another count.
bool enterClusterProfiles(BayesNet& net, const std::vector<BnNode*>& nodes) {
    // Needs gene-cluster data to be present; both callers make sure of that before the call.
    const std::vector<std::vector<double>>& profiles = net.geneClusters->profiles;
    const std::size_t experiments = profiles.empty() ? 0 : profiles.front().size();
    // Comes before any change, so a refusal leaves the case table untouched. An empty table
    // matches any count, since its cases are made below.
    if (net.caseTable && !net.caseTable->empty() && net.caseTable->caseCount() != experiments) {
        return false;
    }
    if (!net.caseTable) {
        net.caseTable = std::make_shared<CaseTable>();
    }
    if (net.caseTable->empty()) {
        net.caseTable->createCases(experiments);
    }
    for (BnNode* node : nodes) {
        bindClusterNode(net, *node);
    }
    return true;
}

}  // namespace

bool createClusterNodes(BayesNet& net, Prompter& prompter) {
    if (!net.geneClusters || !net.isOwner) {
        return false;
    }
    GeneClusterData& data = *net.geneClusters;
    // Starts an empty registry, dropping the entries of any earlier one.
    data.clusterRegistry.emplace();
    std::vector<BnNode*> added;
    for (std::uint32_t i = 0; i < data.clusters.size(); ++i) {
        std::unique_ptr<CanvasNode> node = makeClusterNode(data, i);
        if (!node) {
            return false;
        }
        // Taken before the move below, which empties the owning pointer.
        BnNode* raw = node.get();
        if (!addNetworkNode(net, std::move(node))) {
            return false;
        }
        // Adding may renumber nodes; the id is read afterwards.
        (*data.clusterRegistry)[raw->id()] = i;
        added.push_back(raw);
    }

    // A differing experiment count still counts as success: the nodes stay, but nothing is counted
    // or estimated.
    if (!enterClusterProfiles(net, added)) {
        prompter.message(Severity::Plain, kExperimentCountDiffers);
        return true;
    }
    for (BnNode* node : added) {
        // The tables must exist before data are bound and counted into them. If they can't be
        // built, all clusters go, including nodes already counted in this loop.
        if (!node->rebuildTables()) {
            // Drops the gene-cluster data that the local reference points to, so data must not be
            // used after this call.
            discardClusters(net);
            return false;
        }
        bindNodeData(net, *node);
        countComplete(net, *node);
    }
    net.invalidateScore();
    return reestimate(net);
}

bool bindClusterCases(BayesNet& net) {
    // A list that is not empty also proves that the gene-cluster data exist, which entering the
    // profiles relies on.
    const std::vector<BnNode*> nodes = clusterNodes(net);
    if (!net.isOwner || nodes.empty()) {
        return false;
    }
    if (!enterClusterProfiles(net, nodes)) {
        return false;
    }
    for (BnNode* node : nodes) {
        countComplete(net, *node);
    }
    return true;
}

bool renameCluster(BayesNet& net, ClusterKey by, std::uint32_t key, const std::string& name) {
    if (!net.geneClusters || !net.geneClusters->clusterRegistry) {
        return false;
    }
    GeneClusterData& data = *net.geneClusters;
    const auto& registry = *data.clusterRegistry;
    BnNode* node = nullptr;
    std::uint32_t index = 0;
    if (by == ClusterKey::NodeId) {
        const auto found = registry.find(key);
        if (found == registry.end()) {
            return false;
        }
        node = net.findBnNode(key);
        index = found->second;
    } else {
        index = key;
        // The registry is keyed by node id, so finding the node of a cluster index takes a scan.
        // If none is registered, node stays null and the cluster alone is renamed.
        for (const auto& [id, cluster] : registry) {
            if (cluster == key) {
                node = net.findBnNode(id);
                break;
            }
        }
    }
    // Without this check an unknown cluster index would add a stray entry to the names below.
    if (index >= data.clusters.size()) {
        return false;
    }
    // A cluster whose node was deleted keeps only its name; no other node is renamed for it.
    if (node != nullptr) {
        node->name = name;
    }
    // Changed before writing because the files are written from this map. The new name stays even
    // if writing fails; renameClusterOfNode undoes it for its own caller.
    data.clusterNames[index] = name;
    return writeClusterFiles(data);
}

bool renameClusterOfNode(BayesNet& net, BnNode& node, const std::string& name) {
    if (!net.geneClusters || !net.geneClusters->clusterRegistry) {
        return false;
    }
    GeneClusterData& data = *net.geneClusters;
    const auto found = data.clusterRegistry->find(node.id());
    if (found == data.clusterRegistry->end()) {
        return false;
    }
    const std::uint32_t index = found->second;
    // A copy, because renameCluster overwrites the entry. A cluster without a name yields an empty
    // string here.
    const std::string old = data.clusterNames[index];
    if (renameCluster(net, ClusterKey::NodeId, node.id(), name)) {
        return true;
    }
    data.clusterNames[index] = old;
    return false;
}

bool discardClusters(BayesNet& net) {
    if (!net.isOwner) {
        return false;
    }
    // The nodes must go before the data, since the registry that finds them is part of the data.
    // Without clusters the loop does nothing and the result is still true.
    for (BnNode* node : clusterNodes(net)) {
        deleteNetworkNode(net, node);
    }
    net.geneClusters.reset();
    return true;
}

bool deleteGeneClusters(BayesNet& net) {
    if (!discardClusters(net)) {
        return false;
    }
    // False here means the estimation did not finish; the clusters are gone by then.
    return reestimate(net);
}

}  // namespace quillmap
