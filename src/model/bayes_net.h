#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "model/bn_node.h"
#include "model/canvas_edge.h"
#include "model/case_table.h"
#include "model/data_state.h"
#include "model/gene_cluster_data.h"
#include "model/graph.h"
#include "model/output_result.h"
#include "model/score_cache.h"

namespace quillmap {

// (parent name, child name)
using NamePair = std::pair<std::string, std::string>;

// A discrete Bayesian network over BnNodes, with everything attached to its structure: the data
// binding, the score state, gene clusters and the partial-order lists.
//
// The owning network (created empty or read from a file) owns its data, gene clusters and
// output result; working copies share the data and own only their graph and tables.
class BayesNet : public Graph {
  public:
    BayesNet() : Graph(true) {}
    ~BayesNet() override;

    virtual bool hasLayout() const { return false; }

    SlotRange<BnNode, GraphNode> bnNodes() const {
        return SlotRange<BnNode, GraphNode>(nodeSlots());
    }
    EdgeRange<CanvasEdge> canvasEdges() const;
    BnNode* findBnNode(ElementId id) const { return static_cast<BnNode*>(findNode(id)); }
    // The first node whose name equals name byte for byte, or null.
    BnNode* findByName(std::string_view name) const;

    // Makes this (empty) network a working copy of source: same ids, id counters and free ids,
    // nodes with cloned discretizers and deep-copied tables, edges with their ids, weights and
    // thickness; shares source's data set, case table, data state and output result; copies
    // the score state and the partial-order lists; no gene clusters.
    // Parent and child lists keep the source's order, so every table keeps its layout.
    bool workingCopy(const BayesNet& source);

    // The last node id issued equals the number of nodes and no node id is free.
    bool idsCompact() const;
    // Id compaction (model/network_edits) renumbers nodes one at a time.
    using Graph::takeSmallerFreeId;
    bool isClusterNode(const BnNode& node) const;
    bool hasGeneClusters() const { return geneClusters != nullptr; }

    // Score state. setPrior switches the prior and takes its score from the cache (unset when
    // it has none). setScore stores a score for the current prior and keeps the cache in step;
    // invalidateScore unsets it and drops its cache entry; cacheScore writes one entry.
    void setPrior(PriorSetting prior);
    void setScore(double score);
    void invalidateScore();
    void cacheScore(PriorSetting prior, double score);
    // Unsets the score and empties the whole cache (structure edits).
    void invalidateAllScores();

    std::shared_ptr<DataSet> dataSet;
    std::shared_ptr<CaseTable> caseTable;
    DataState dataState = DataState::NoData;
    double scoreSum = kUnsetScore;
    double currentScore = kUnsetScore;
    PriorSetting priorSetting = kPriorUnset;
    ScoreCache scoreCache;
    std::shared_ptr<OutputResult> outputResult;
    bool isOwner = true;
    std::unique_ptr<GeneClusterData> geneClusters;
    std::vector<NamePair> forbiddenEdges;
    std::vector<NamePair> requiredEdges;

  protected:
    // Creates the node of a copy; a canvas copy makes CanvasNodes.
    virtual std::unique_ptr<BnNode> makeCopyNode(const BnNode& source) const;
    bool copyFrom(const BayesNet& source);
};

// A network whose nodes are CanvasNodes with positions: the form held by a document and
// written to a network file.
class CanvasNet : public BayesNet {
  public:
    bool hasLayout() const override { return true; }

    // A working copy whose nodes are CanvasNodes at the source's positions; the source must be
    // a CanvasNet.
    bool canvasCopy(const BayesNet& source);

  protected:
    std::unique_ptr<BnNode> makeCopyNode(const BnNode& source) const override;
};

}  // namespace quillmap
