#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "inference/oversized_clique.h"
#include "model/bayes_net.h"
#include "tables/cell_walk.h"
#include "tables/potential.h"

namespace quillmap {

// A junction tree (a forest: one tree per connected part of the network) compiled from a
// network's structure in named steps: the moral graph, its triangulation into elimination
// cliques (smallest clique table first), a maximum-weight spanning forest over the clique
// intersections, and the assignment of every family to a clique. Loaded with the nodes' working
// CPDs, it gives every family posterior of a data case by Shafer-Shenoy message passing.
//
// Tables keep one layout for the life of the tree; a case's evidence zeroes the cells that
// disagree with it instead of re-laying them out, so that every step replays plans built once
// and nothing is allocated per case.
//
// Scale: the clique tables are scaled by a power of two to a largest cell in [1, 2), and every
// message whose largest cell leaves [2^-30, 2^30] likewise, as they are made; the exponent is
// carried beside each, so that a case's probability and its family posteriors stay exact
// however long a chain of missing values is. A product that still comes out too small to
// trust is made again with a rescale after every factor.
class JunctionTree : public JunctionTreeBase {
  public:
    struct Clique {
        std::vector<ElementId> vars;          // ascending node ids
        std::vector<const BnNode*> assigned;  // nodes whose family this clique holds
        std::vector<std::size_t> incoming;    // separator edges into this clique
        std::size_t component = 0;            // connected part of the network
    };
    struct Separator {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t reverse = 0;      // the edge between the same cliques the other way
        std::vector<ElementId> vars;  // shared by the two cliques
    };

    // (Re)builds the tree of net, installs it as net.junctionTree and points every node's
    // familyClique at its clique. A network without nodes only loses its tree. On failure the
    // network has no tree; when the failure is a clique whose table would exceed
    // kMaxAllocatedCells, that clique is described in *oversized (left empty otherwise).
    static bool build(BayesNet& net, OversizedClique* oversized = nullptr);
    // The network's tree, or null.
    static JunctionTree* of(const BayesNet& net);

    // Whether the tree was built from the network's current structure.
    bool matches(const BayesNet& net) const;

    // Sets every clique's table to the product of its assigned nodes' working CPDs (making the
    // tables the first time). enterCase needs it first.
    bool loadParameters();

    // Enters a case and computes every message: 1 when the case holds an intervention (nothing
    // is done), -1 on failure, 0 otherwise. With a component mask, only the marked connected
    // parts are evaluated (families elsewhere must not be asked for).
    int enterCase(const CaseTable& cases, std::size_t caseIndex,
                  const std::vector<bool>* components = nullptr);

    // After enterCase returned 0: fills table, built over the node's family with the case's
    // evidence, with the family's posterior, normalised (cells sum to 1). False when the
    // case's evidence has probability 0 under the loaded parameters.
    bool familyPosterior(const BnNode& node, Potential& table);
    // After enterCase returned 0: adds the normalised family posterior into counts (a table
    // over the node's family without evidence), cell by cell with evidence included. False,
    // with counts unchanged, when the case's evidence has probability 0.
    bool addFamilyPosterior(const BnNode& node, Potential& counts);
    // After enterCase returned 0 with the component evaluated: the natural logarithm of the
    // probability of the case's evidence on the component's nodes under the loaded
    // parameters; -infinity when the evidence is impossible, NaN for a component the case did
    // not evaluate. The components' values add up to the case's log-likelihood.
    double caseLogLikelihood(std::size_t component);

    const std::vector<Clique>& cliques() const { return cliques_; }
    const std::vector<Separator>& separators() const { return separators_; }
    std::size_t componentCount() const { return componentCount_; }
    // Component of the clique that holds the node's family.
    std::size_t componentOfNode(const BnNode& node) const;
    std::uint64_t totalCliqueCells() const;
    // Cells of the largest clique table.
    std::uint64_t largestCliqueCells() const;

  private:
    explicit JunctionTree(const BayesNet& net) : net_(net) {}
    bool compile(OversizedClique* oversized);
    void addSeparators(const std::vector<std::pair<std::size_t, std::size_t>>& edges);
    std::uint64_t cliqueCells(std::size_t clique) const;
    bool makeTables();
    void schedule();
    void applyEvidence(std::size_t clique);
    // The careful path for products that came too close to underflow. collectRescaling puts
    // the clique's table with the case's evidence times every incoming message but the one
    // across skipEdge (none when it is separators_.size()) into out, rescaling after every
    // factor, and returns the base-2 log of the scale out was divided by;
    // remakeMessageRescaling makes the edge's message from it and returns its log scale.
    double collectRescaling(std::size_t clique, std::size_t skipEdge, std::vector<double>& out);
    double remakeMessageRescaling(std::size_t edge);
    void computeMessage(std::size_t edge);
    // The clique's belief (scaled) and its total.
    const std::vector<double>& belief(std::size_t clique);

    const BayesNet& net_;
    std::vector<Clique> cliques_;
    std::vector<Separator> separators_;
    std::size_t componentCount_ = 0;
    bool tablesReady_ = false;
    // Structure the tree was built from: parents per node id.
    std::vector<std::vector<ElementId>> parentsAtBuild_;

    std::vector<std::size_t> rootOfComponent_;  // first clique of each tree

    // Per clique: its table without evidence (largest cell in [1, 2)) and the base-2 log of the
    // scale it was divided by, the table with evidence, the belief with its total and log
    // scale, and a work buffer. A table's true values are its cells times 2^(log scale).
    std::vector<Potential> full_;
    std::vector<double> fullLogScale_;
    std::vector<std::vector<double>> withEvidence_;
    std::vector<std::vector<double>> beliefs_;
    std::vector<double> beliefTotal_;
    std::vector<double> beliefLogScale_;
    std::vector<bool> beliefReady_;
    std::vector<std::vector<double>> work_;
    // Per separator edge: the message (largest cell in [2^-30, 2^30], or all 0) with its
    // base-2 log scale, and the plans that make and use it.
    std::vector<Potential> messages_;
    std::vector<double> messageLogScale_;
    std::vector<CellWalk> cliqueToMessage_;
    std::vector<CellWalk> messageIntoTarget_;
    // Edges in an order in which every message's inputs come first (collect, then distribute),
    // with the component of each.
    std::vector<std::size_t> order_;
    std::vector<bool> componentActive_;
    std::vector<std::int32_t> observed_;  // by node id: observed state of the case, or -1
};

}  // namespace quillmap
