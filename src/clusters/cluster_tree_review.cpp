/*
 * Holds an editable copy of the cluster and gene names and carries the accepted renames back to
 * the network. Edits collect in a map beside the displayed items; after the reviewer callback
 * confirms, they are applied through renameCluster, and otherwise they vanish with the local tree.
 */
#include "clusters/cluster_tree_review.h"

#include "clusters/cluster_nodes.h"
#include "common/text.h"

namespace quillmap {

namespace {

constexpr const char* kRenameNotSaved =
    "Can't open files .gci/_cluster.cdt to write. Changes will not be saved";

bool hasWhiteSpace(std::string_view text) {
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            return true;
        }
    }
    return false;
}

}  // namespace

ClusterTreeReview::ClusterTreeReview(const GeneClusterData* data) {
    if (data == nullptr) {
        return;
    }
    items_.reserve(data->clusters.size());
    for (std::size_t i = 0; i < data->clusters.size(); ++i) {
        Item item;
        // A cluster without a stored name still gets an item, with empty text, so an item's
        // position stays equal to its cluster index; endEdit relies on that.
        const auto name = data->clusterNames.find(static_cast<std::uint32_t>(i));
        if (name != data->clusterNames.end()) {
            item.text = name->second;
        }
        item.genes.reserve(data->clusters[i].size());
        for (const std::uint32_t gene : data->clusters[i]) {
            const auto geneName = data->geneNames.find(gene);
            item.genes.push_back(geneName == data->geneNames.end() ? std::string()
                                                                   : geneName->second);
        }
        items_.push_back(std::move(item));
    }
}

ClusterTreeReview::EditResult ClusterTreeReview::endEdit(std::size_t position,
                                                         std::string_view text) {
    if (position >= items_.size()) {
        return EditResult::Refused;
    }
    // The cut comes before the checks, so white space beyond the first 127 characters does not get
    // a name refused.
    text = text.substr(0, kMaxNameLength);
    if (text == items_[position].text) {
        return EditResult::Unchanged;
    }
    if (text.empty() || hasWhiteSpace(text)) {
        return EditResult::Refused;
    }
    items_[position].text = std::string(text);
    // A second edit of the same item replaces the first. Going from "A" to "B" and back to "A"
    // leaves "A" as a kept name, so it is still applied.
    edited_[static_cast<std::uint32_t>(position)] = std::string(text);
    modified_ = true;
    return EditResult::Kept;
}

void applyClusterReview(BayesNet& net, const ClusterTreeReview& review, Prompter& prompter) {
    if (!review.modified()) {
        return;
    }
    for (const auto& [index, text] : review.editedNames()) {
        // The map is walked in ascending cluster index; names applied before a failure are not
        // undone here.
        if (!renameCluster(net, ClusterKey::ClusterIndex, index, toUpperAscii(text))) {
            prompter.message(Severity::Error, kRenameNotSaved);
            return;
        }
    }
}

bool showClusterTree(BayesNet& net, const ClusterReviewer& review, Prompter& prompter) {
    ClusterTreeReview tree(net.geneClusters.get());
    if (!review(tree)) {
        return false;
    }
    applyClusterReview(net, tree, prompter);
    return true;
}

}  // namespace quillmap
