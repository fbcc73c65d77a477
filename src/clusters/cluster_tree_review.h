#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/prompter.h"
#include "model/bayes_net.h"

namespace quillmap {

// The review of a set of gene clusters, without its window: one top-level item per cluster
// (its name) with one child per gene (the gene's name). Only top-level items can be renamed;
// the names kept are applied in upper case when the review is confirmed, and dropped when it is
// cancelled. The desktop tree dialog draws these items and forwards its edits here.
class ClusterTreeReview {
  public:
    // Longest text the name editor takes.
    static constexpr std::size_t kMaxNameLength = 127;

    struct Item {
        std::string text;
        std::vector<std::string> genes;
    };

    enum class EditResult { Kept, Unchanged, Refused };

    // An empty tree without data.
    explicit ClusterTreeReview(const GeneClusterData* data);

    const std::vector<Item>& items() const { return items_; }
    // Starting an edit is allowed on top-level items only (gene items have a gene index).
    static bool canEdit(bool isGeneItem) { return !isGeneItem; }

    // Ends an edit of the top-level item at position (the number of top-level items before
    // it). A text longer than kMaxNameLength is cut there. A text that differs from the item's
    // is kept under the position and shown; an empty one, or one with white space (a node name
    // never has any, and the cluster files are tab-separated), is refused.
    EditResult endEdit(std::size_t position, std::string_view text);

    bool modified() const { return modified_; }
    // The kept names by cluster index, as typed.
    const std::map<std::uint32_t, std::string>& editedNames() const { return edited_; }

  private:
    std::vector<Item> items_;
    std::map<std::uint32_t, std::string> edited_;
    bool modified_ = false;
};

// Shows a review and tells whether it was confirmed ("DONE", true) or cancelled.
using ClusterReviewer = std::function<bool(ClusterTreeReview&)>;

// "DONE" over a network's existing clusters: when the review was modified, each kept name is
// applied in upper case with renameCluster by cluster index; the first failure shows "Can't
// open files .gci/_cluster.cdt to write. Changes will not be saved" and stops the applying.
void applyClusterReview(BayesNet& net, const ClusterTreeReview& review, Prompter& prompter);

// "&View gene clusters": a review over the network's clusters, applied when confirmed. True
// when confirmed.
bool showClusterTree(BayesNet& net, const ClusterReviewer& review, Prompter& prompter);

}  // namespace quillmap
