/*
 * Copies networks and keeps the score of the current prior in step with a cache of scores per
 * prior. A copy goes through the source three times, for nodes, edges and then each node's edge
 * lists, because each pass looks up by id what the earlier ones inserted. The virtual makeCopyNode
 * decides which node type the copy gets.
 */
#include "model/bayes_net.h"

#include <new>

#include "model/canvas_node.h"

namespace quillmap {

BayesNet::~BayesNet() = default;

EdgeRange<CanvasEdge> BayesNet::canvasEdges() const {
    return EdgeRange<CanvasEdge>(edgeMap());
}

BnNode* BayesNet::findByName(std::string_view name) const {
    for (BnNode* node : bnNodes()) {
        if (node->name == name) {
            return node;
        }
    }
    return nullptr;
}

std::unique_ptr<BnNode> BayesNet::makeCopyNode(const BnNode& /*source*/) const {
    return std::make_unique<BnNode>();
}

std::unique_ptr<BnNode> CanvasNet::makeCopyNode(const BnNode& source) const {
    // A source node without a position leaves the copy at (10, 10); workingCopy on a CanvasNet can
    // meet one, since it does not ask for a layout.
    auto node = std::make_unique<CanvasNode>(10, 10);
    if (const auto* canvasSource = dynamic_cast<const CanvasNode*>(&source)) {
        node->x = canvasSource->x;
        node->y = canvasSource->y;
    }
    return node;
}

bool BayesNet::workingCopy(const BayesNet& source) {
    return copyFrom(source);
}

bool CanvasNet::canvasCopy(const BayesNet& source) {
    if (!source.hasLayout()) {
        return false;
    }
    return copyFrom(source);
}

bool BayesNet::copyFrom(const BayesNet& source) {
    // The source's ids are reused unchanged, so elements already here could clash with them.
    if (nodeCount() != 0 || edgeCount() != 0) {
        return false;
    }
    try {
        copyIdState(source);
        priorSetting = source.priorSetting;
        forbiddenEdges = source.forbiddenEdges;
        requiredEdges = source.requiredEdges;

        for (const BnNode* from : source.bnNodes()) {
            std::unique_ptr<BnNode> node = makeCopyNode(*from);
            // Nodes inserted before a failure stay, and a retry would then be refused by the
            // emptiness check above, so the caller has to discard this network.
            if (!node->copyPropertiesFrom(*from)) {
                return false;
            }
            insertNodeWithId(std::move(node), from->id());
        }
        for (const CanvasEdge* from : source.canvasEdges()) {
            auto edge =
                std::make_unique<CanvasEdge>(from->weight(), from->thickness(), from->attached());
            setEdgeEnds(*edge, from->from() ? findNode(from->from()->id()) : nullptr,
                        from->to() ? findNode(from->to()->id()) : nullptr);
            insertEdgeWithId(std::move(edge), from->id());
        }
        for (const BnNode* from : source.bnNodes()) {
            BnNode* node = findBnNode(from->id());
            std::vector<GraphEdge*> out;
            std::vector<GraphEdge*> in;
            for (const GraphEdge* edge : from->outList()) {
                out.push_back(findEdge(edge->id()));
            }
            for (const GraphEdge* edge : from->inList()) {
                in.push_back(findEdge(edge->id()));
            }
            // Table layout follows the order of the parent list: parents listed as nodes 5, 2 must
            // not become 2, 5, or familyList would disagree with the copied tables.
            setEdgeLists(node, std::move(out), std::move(in));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    dataSet = source.dataSet;
    caseTable = source.caseTable;
    dataState = source.dataState;
    outputResult = source.outputResult;
    scoreSum = source.scoreSum;
    currentScore = source.currentScore;
    scoreCache = source.scoreCache;
    // buildCases and bindNodeData write cases only for an owner, which keeps a copy from changing
    // the shared case table through them.
    isOwner = false;
    return true;
}

bool BayesNet::idsCompact() const {
    return lastNodeId() == nodeCount() && freeNodeIdCount() == 0;
}

bool BayesNet::isClusterNode(const BnNode& node) const {
    // A working copy has no gene clusters, so the answer there is false even for a cluster node of
    // the source.
    return geneClusters && geneClusters->clusterRegistry &&
           geneClusters->clusterRegistry->contains(node.id());
}

void BayesNet::setPrior(PriorSetting prior) {
    priorSetting = prior;
    const std::optional<double> cached =
        prior != kPriorUnset ? scoreCache.find(prior) : std::nullopt;
    currentScore = cached ? *cached : kUnsetScore;
}

void BayesNet::setScore(double score) {
    // Without a prior there is no key to cache the score under; currentScore stays as it was too.
    if (priorSetting == kPriorUnset) {
        return;
    }
    currentScore = score;
    if (scoreCache.find(priorSetting)) {
        if (score == kUnsetScore) {
            scoreCache.remove(priorSetting);
        } else {
            scoreCache.put(priorSetting, score);
        }
    } else {
        scoreCache.put(priorSetting, score);
    }
}

void BayesNet::invalidateScore() {
    currentScore = kUnsetScore;
    scoreCache.remove(priorSetting);
}

void BayesNet::cacheScore(PriorSetting prior, double score) {
    if (prior == kPriorUnset) {
        return;
    }
    // Only the cache changes: even for the current prior, currentScore keeps its value until
    // setPrior reads the entry.
    scoreCache.put(prior, score);
}

void BayesNet::invalidateAllScores() {
    // A structure edit makes the scores of other priors stale as well; left in the cache, one
    // would come back at the next setPrior.
    invalidateScore();
    scoreCache.clear();
}

}  // namespace quillmap
