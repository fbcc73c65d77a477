#pragma once

#include <cstdint>
#include <vector>

#include "model/bayes_net.h"
#include "tables/cell_walk.h"
#include "tables/potential.h"

namespace quillmap {

// A junction tree (a forest: one tree per connected part of the network) compiled from a
// network's structure: moral graph, triangulation by minimum degree, maximal cliques, and a
// maximum-weight spanning tree over the clique intersections. Loaded with the nodes' working
// CPDs, it gives every family posterior of a data case by Shafer-Shenoy message passing.
//
// Tables keep one layout for the life of the tree; a case's evidence zeroes the cells that
// disagree with it instead of re-laying them out, so that every step replays plans built once
// and nothing is allocated per case.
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
    // network has no tree.
    static bool build(BayesNet& net);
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
    // evidence, with the unnormalised posterior of the family.
    bool familyPosterior(const BnNode& node, Potential& table);
    // After enterCase returned 0: adds the normalised family posterior into counts (a table
    // over the node's family without evidence), cell by cell with evidence included.
    bool addFamilyPosterior(const BnNode& node, Potential& counts);

    const std::vector<Clique>& cliques() const { return cliques_; }
    const std::vector<Separator>& separators() const { return separators_; }
    std::size_t componentCount() const { return componentCount_; }
    // Component of the clique that holds the node's family.
    std::size_t componentOfNode(const BnNode& node) const;
    std::uint64_t totalCliqueCells() const;

  private:
    explicit JunctionTree(const BayesNet& net) : net_(net) {}
    bool compile();
    bool makeTables();
    void schedule();
    void applyEvidence(std::size_t clique);
    void computeMessage(std::size_t edge);
    const std::vector<double>& belief(std::size_t clique);

    const BayesNet& net_;
    std::vector<Clique> cliques_;
    std::vector<Separator> separators_;
    std::size_t componentCount_ = 0;
    bool tablesReady_ = false;
    // Structure the tree was built from: parents per node id.
    std::vector<std::vector<ElementId>> parentsAtBuild_;

    // Per clique: its table without evidence, with evidence, the belief and a work buffer.
    std::vector<Potential> full_;
    std::vector<std::vector<double>> withEvidence_;
    std::vector<std::vector<double>> beliefs_;
    std::vector<bool> beliefReady_;
    std::vector<std::vector<double>> work_;
    // Per separator edge: the message and the plans that make and use it.
    std::vector<Potential> messages_;
    std::vector<CellWalk> cliqueToMessage_;
    std::vector<CellWalk> messageIntoTarget_;
    // Edges in an order in which every message's inputs come first (collect, then distribute),
    // with the component of each.
    std::vector<std::size_t> order_;
    std::vector<bool> componentActive_;
    std::vector<std::int32_t> observed_;  // by node id: observed state of the case, or -1
};

}  // namespace quillmap
