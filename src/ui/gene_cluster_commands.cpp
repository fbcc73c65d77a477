/*
 * Decides when the gene cluster commands apply to a document and carries them out. Each command
 * repeats its own test before it dereferences the network, then changes the network through the
 * cluster code or a dialog service. Changes end with the document marked modified and its views
 * told what kind of redraw is needed.
 */
#include "ui/gene_cluster_commands.h"

#include "clusters/cluster_nodes.h"
#include "common/user_error.h"
#include "ui/cvuko_doc.h"

namespace quillmap {

namespace {

// The returned function keeps its own copy of the review service but a plain pointer to parent,
// which must outlive it. With no service set, the review counts as not confirmed.
ClusterReviewer reviewerFor(QWidget* parent, const DialogServices& services) {
    return [parent, review = services.reviewClusters](ClusterTreeReview& tree) {
        return review ? review(parent, tree) : false;
    };
}

}  // namespace

bool canIdentifyGeneClusters(CVukoDoc* document) {
    const CanvasNet* net = document != nullptr ? document->network() : nullptr;
    return net != nullptr && net->isOwner && !net->geneClusters;
}

bool hasGeneClusters(CVukoDoc* document) {
    const CanvasNet* net = document != nullptr ? document->network() : nullptr;
    return net != nullptr && net->geneClusters != nullptr;
}

void identifyGeneClusters(QWidget* parent, CVukoDoc& document, const DialogServices& services) {
    if (!canIdentifyGeneClusters(&document) || !services.identifyClusters) {
        return;
    }
    CanvasNet& net = *document.network();
    services.identifyClusters(parent, net, document.prompter(), reviewerFor(parent, services));
    // The service's result is read from the network itself: no clusters means nothing was changed
    // that needs saving or redrawing.
    if (net.geneClusters) {
        document.setModified(true);
        document.updateAllViews(UpdateHint::NewDocument);
    }
}

void viewGeneClusters(QWidget* parent, CVukoDoc& document, const DialogServices& services) {
    if (!hasGeneClusters(&document)) {
        return;
    }
    const ClusterReviewer review = reviewerFor(parent, services);
    bool renamed = false;
    showClusterTree(
        *document.network(),
        [&](ClusterTreeReview& tree) {
            const bool confirmed = review(tree);
            // Both conditions count: a tree confirmed without edits, or edited and then dismissed,
            // leaves the document unmodified.
            renamed = confirmed && tree.modified();
            return confirmed;
        },
        document.prompter());
    if (renamed) {
        document.setModified(true);
        document.updateAllViews(UpdateHint::StructureOrSelection);
    }
}

void deleteCurrentGeneClusters(CVukoDoc& document) {
    if (!hasGeneClusters(&document)) {
        return;
    }
    // The selection may hold cluster nodes, which are about to go.
    document.clearSelection();
    try {
        deleteGeneClusters(*document.network());
    } catch (const UserError& error) {
        document.prompter().message(Severity::Error, error.what());
    }
    // Also reached after a reported UserError, so the document is marked modified and the views
    // rebuilt in that case too. Other exceptions skip these steps.
    document.setModified(true);
    document.updateAllViews(UpdateHint::NewDocument);
}

}  // namespace quillmap
