#include <gtest/gtest.h>

#include "inference/junction_tree.h"
#include "inference/variable_elimination.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::addParent;
using testing::addStateNode;

std::vector<std::vector<ElementId>> cliqueVars(const JunctionTree& tree) {
    std::vector<std::vector<ElementId>> vars;
    for (const auto& clique : tree.cliques()) {
        vars.push_back(clique.vars);
    }
    std::sort(vars.begin(), vars.end());
    return vars;
}

TEST(JunctionTree, ShapesOfSmallNetworks) {
    BayesNet isolated;
    addStateNode(isolated, "A", 2);
    addStateNode(isolated, "B", 2);
    ASSERT_TRUE(JunctionTree::build(isolated));
    const JunctionTree* tree = JunctionTree::of(isolated);
    EXPECT_EQ(cliqueVars(*tree), (std::vector<std::vector<ElementId>>{{1}, {2}}));
    EXPECT_TRUE(tree->separators().empty());
    EXPECT_EQ(tree->componentCount(), 2u);

    BayesNet chain;
    BnNode* a = addStateNode(chain, "A", 2);
    BnNode* b = addStateNode(chain, "B", 2);
    BnNode* c = addStateNode(chain, "C", 2);
    addParent(chain, a, b);
    addParent(chain, b, c);
    ASSERT_TRUE(JunctionTree::build(chain));
    tree = JunctionTree::of(chain);
    EXPECT_EQ(cliqueVars(*tree), (std::vector<std::vector<ElementId>>{{1, 2}, {2, 3}}));
    ASSERT_EQ(tree->separators().size(), 2u);
    EXPECT_EQ(tree->separators()[0].vars, std::vector<ElementId>{2});
    EXPECT_EQ(tree->separators()[1].reverse, 0u);
    EXPECT_GE(c->familyClique, 0);

    BayesNet vee;
    BnNode* p = addStateNode(vee, "A", 2);
    BnNode* q = addStateNode(vee, "B", 2);
    BnNode* r = addStateNode(vee, "C", 2);
    addParent(vee, p, r);
    addParent(vee, q, r);
    ASSERT_TRUE(JunctionTree::build(vee));
    EXPECT_EQ(cliqueVars(*JunctionTree::of(vee)), (std::vector<std::vector<ElementId>>{{1, 2, 3}}));

    BayesNet empty;
    EXPECT_TRUE(JunctionTree::build(empty));
    EXPECT_EQ(empty.junctionTree, nullptr);
}

TEST(JunctionTree, TwoPartsGiveTwoTreesWithoutEmptySeparators) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    BnNode* b = addStateNode(net, "B", 2);
    BnNode* c = addStateNode(net, "C", 2);
    BnNode* d = addStateNode(net, "D", 2);
    addParent(net, a, b);
    addParent(net, c, d);
    ASSERT_TRUE(JunctionTree::build(net));
    const JunctionTree& tree = *JunctionTree::of(net);
    EXPECT_EQ(tree.componentCount(), 2u);
    for (const auto& separator : tree.separators()) {
        EXPECT_FALSE(separator.vars.empty());
    }
    EXPECT_NE(tree.componentOfNode(*b), tree.componentOfNode(*d));
    EXPECT_TRUE(tree.matches(net));
    addParent(net, b, c);
    EXPECT_FALSE(tree.matches(net));
}

TEST(JunctionTree, InterventionCasesAreNotEntered) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    ASSERT_TRUE(JunctionTree::build(net));
    CaseTable cases;
    cases.createCases(1);
    cases.setValue(0, a->id(), -1);
    JunctionTree& tree = *JunctionTree::of(net);
    ASSERT_TRUE(tree.loadParameters());
    EXPECT_EQ(tree.enterCase(cases, 0), 1);
    EXPECT_EQ(tree.enterCase(cases, 5), -1);
}

// Family posteriors from the tree equal those from elimination, on random networks (sparse
// ones fall apart into several trees) and random cases with missing values.
TEST(JunctionTree, FamilyPosteriorsMatchElimination) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        auto net = testing::randomNetwork(rng, 9, seed % 3 == 0 ? 0.1 : 0.35);
        testing::bindRandomCases(rng, *net, 12, 0.35, 0.0);
        ASSERT_TRUE(JunctionTree::build(*net));
        JunctionTree& tree = *JunctionTree::of(*net);
        ASSERT_TRUE(tree.loadParameters());
        Eliminator eliminator;
        for (std::size_t c = 0; c < net->caseTable->caseCount(); ++c) {
            ASSERT_EQ(tree.enterCase(*net->caseTable, c), 0);
            Assignment evidence;
            for (const BnNode* node : net->bnNodes()) {
                const StateCode code = net->caseTable->value(c, node->id());
                if (code != 0) {
                    evidence.set(node->id(), stateIndexOf(code));
                }
            }
            for (const BnNode* node : net->bnNodes()) {
                const std::vector<Variable> family = node->familyList();
                Potential fromTree;
                Potential fromElimination;
                ASSERT_TRUE(fromTree.build(family, evidence));
                ASSERT_TRUE(fromElimination.build(family, evidence));
                ASSERT_TRUE(tree.familyPosterior(*node, fromTree));
                ASSERT_TRUE(eliminator.posterior(*net, family, evidence, fromElimination));
                const double total = fromTree.sum();
                for (std::uint64_t i = 0; i < fromTree.cellCount(); ++i) {
                    ASSERT_NEAR(fromTree[i] / total, fromElimination[i], 1e-10)
                        << "seed " << seed << " case " << c << " node " << node->name;
                }
                // The normalised form adds the same into a table without evidence.
                FamilyTable counts;
                ASSERT_TRUE(counts.buildFamily(family, node->variable()));
                counts.fillZeros();
                ASSERT_TRUE(tree.addFamilyPosterior(*node, counts));
                EXPECT_NEAR(counts.sum(), 1.0, 1e-12);
            }
        }
    }
}

}  // namespace
}  // namespace quillmap
