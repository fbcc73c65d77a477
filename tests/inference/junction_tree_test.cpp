/*
 * Checks exact inference by junction tree: the shape of the tree, the posterior of each family,
 * the likelihood of a case, and the ways a build or a case can be refused. A tree is built from a
 * network, given the working CPDs by loadParameters, and then entered with one case at a time;
 * posteriors and likelihoods refer to the case entered last. The expected answers come from
 * enumerating the joint distribution, from passes in log space for networks too large to
 * enumerate, and from variable elimination.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "inference/junction_tree.h"
#include "inference/variable_elimination.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::addParent;
using testing::addStateNode;

// The outer list is sorted so that tests do not depend on the order in which cliques were built.
// The ids inside a clique are left as the tree stores them.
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
    // One link between two cliques is kept as two directed separators, each naming the other by
    // index, so the second one's reverse is 0.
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
    // The two parents share a child and so must sit in one clique with it, although no edge joins
    // them.
    EXPECT_EQ(cliqueVars(*JunctionTree::of(vee)), (std::vector<std::vector<ElementId>>{{1, 2, 3}}));

    BayesNet empty;
    // Building from a network without nodes counts as success but leaves no tree behind, so
    // callers cannot take a true result to mean that a tree exists.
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
    // Unconnected parts stay separate trees instead of being joined through a separator without
    // variables.
    for (const auto& separator : tree.separators()) {
        EXPECT_FALSE(separator.vars.empty());
    }
    EXPECT_NE(tree.componentOfNode(*b), tree.componentOfNode(*d));
    EXPECT_TRUE(tree.matches(net));
    // The new edge joins the two parts, so the tree built earlier no longer describes the network
    // and has to report that.
    addParent(net, b, c);
    EXPECT_FALSE(tree.matches(net));
}

// P(x | parents) from the node's working CPD.
double cpdValue(const BnNode& node, const Assignment& states) {
    // The assignment has to hold the node and all its parents; states of further nodes are
    // allowed, as callers pass whole joint assignments.
    const Cpd& cpd = *node.tables.workingCpd;
    return cpd[static_cast<std::uint64_t>(cpd.encodeAssignment(states))];
}

// Adds probabilities given as logarithms. Taking out the largest term first makes the largest
// exponential 1, so terms of -1000 and -1000 give -1000 + ln 2 instead of ln 0. The list must not
// be empty.
double logSumExp(const std::vector<double>& terms) {
    const double top = *std::max_element(terms.begin(), terms.end());
    // With every term at -infinity the subtraction below would yield NaN, so an impossible sum is
    // returned as it is.
    if (top == -std::numeric_limits<double>::infinity()) {
        return top;
    }
    double sum = 0.0;
    for (double t : terms) {
        sum += std::exp(t - top);
    }
    return top + std::log(sum);
}

// The case's observed states, by node id.
Assignment evidenceOf(const BayesNet& net, std::size_t caseIndex) {
    Assignment evidence;
    for (const BnNode* node : net.bnNodes()) {
        const StateCode code = net.caseTable->value(caseIndex, node->id());
        // Missing values are left out of the assignment altogether, which is how the users of the
        // evidence tell them from observed states.
        if (code != 0) {
            evidence.set(node->id(), stateIndexOf(code));
        }
    }
    return evidence;
}

// Brute force over the whole joint distribution: P(evidence) and, per node, the posterior of
// every family state given the evidence (keyed by the family's states in familyList order).
struct Enumeration {
    // Sum of the joint probability over all assignments that agree with the evidence; it is also
    // the divisor of the posteriors.
    double evidenceProbability = 0.0;
    std::vector<std::map<std::vector<std::uint32_t>, double>> familyPosteriors;  // by node order
};

// Walks through every joint state of the network, so the cost is the product of all state counts
// and only small networks are feasible. The evidence must have positive probability, because the
// posteriors are divided by it at the end.
Enumeration enumerate(const BayesNet& net, const Assignment& evidence) {
    std::vector<const BnNode*> nodes;
    for (const BnNode* node : net.bnNodes()) {
        nodes.push_back(node);
    }
    Enumeration result;
    result.familyPosteriors.resize(nodes.size());
    Assignment joint;
    for (const BnNode* node : nodes) {
        joint.set(node->id(), 0);
    }
    for (;;) {
        bool consistent = true;
        for (const BnNode* node : nodes) {
            // A missing node accepts every state; an observed one only its own.
            consistent = consistent && (!evidence.contains(node->id()) ||
                                        evidence.get(node->id()) == joint.get(node->id()));
        }
        if (consistent) {
            double p = 1.0;
            for (const BnNode* node : nodes) {
                p *= cpdValue(*node, joint);
            }
            result.evidenceProbability += p;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                std::vector<std::uint32_t> key;
                for (const Variable& v : nodes[i]->familyList()) {
                    key.push_back(static_cast<std::uint32_t>(joint.get(v.id)));
                }
                // Many joint states share one family state, so their probabilities add up under
                // one key. Family states that contradict the evidence never get a key.
                result.familyPosteriors[i][key] += p;
            }
        }
        // Advances the joint state like an odometer with the first node fastest: a node past its
        // last state returns to 0 and the carry moves on. Two binary nodes go (0,0), (1,0), (0,1),
        // (1,1), and then the carry runs off the end, which finishes the walk.
        std::size_t i = 0;
        for (; i < nodes.size(); ++i) {
            const auto next = static_cast<std::uint32_t>(joint.get(nodes[i]->id())) + 1;
            if (next < nodes[i]->stateCount()) {
                joint.set(nodes[i]->id(), next);
                break;
            }
            joint.set(nodes[i]->id(), 0);
        }
        if (i == nodes.size()) {
            break;
        }
    }
    for (auto& posterior : result.familyPosteriors) {
        for (auto& [key, p] : posterior) {
            p /= result.evidenceProbability;
        }
    }
    return result;
}

// The family states of every cell of a table built over the family with evidence.
std::vector<std::uint32_t> familyStates(const Potential& table, const BnNode& node,
                                        std::uint64_t cell) {
    Assignment states;
    table.decodeIndex(cell, states);
    // Built in familyList order, the same order enumerate uses, so the result can be looked up
    // there directly.
    std::vector<std::uint32_t> key;
    for (const Variable& v : node.familyList()) {
        key.push_back(static_cast<std::uint32_t>(states.get(v.id)));
    }
    return key;
}

// Family posteriors and the case's log-likelihood equal enumeration of the joint distribution,
// on random networks (sparse ones fall apart into several trees) with missing values.
TEST(JunctionTree, PosteriorsAndLikelihoodEqualEnumeration) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed + 100);
        // Every fourth seed uses the low edge density, so that networks with several components
        // are among those tested.
        auto net = testing::randomNetwork(rng, 8, seed % 4 == 0 ? 0.1 : 0.4);
        testing::bindRandomCases(rng, *net, 6, 0.4, 0.0);
        ASSERT_TRUE(JunctionTree::build(*net));
        JunctionTree& tree = *JunctionTree::of(*net);
        // The parameters are loaded once and serve all cases of this network, as the CPDs do not
        // change in between.
        ASSERT_TRUE(tree.loadParameters());
        for (std::size_t c = 0; c < net->caseTable->caseCount(); ++c) {
            ASSERT_EQ(tree.enterCase(*net->caseTable, c), 0);
            const Assignment evidence = evidenceOf(*net, c);
            const Enumeration expected = enumerate(*net, evidence);
            double logLikelihood = 0.0;
            // Separate components are independent, so their log-likelihoods add up to that of the
            // whole case.
            for (std::size_t k = 0; k < tree.componentCount(); ++k) {
                logLikelihood += tree.caseLogLikelihood(k);
            }
            EXPECT_NEAR(logLikelihood, std::log(expected.evidenceProbability), 1e-10)
                << "seed " << seed << " case " << c;
            std::size_t i = 0;
            for (const BnNode* node : net->bnNodes()) {
                Potential posterior;
                ASSERT_TRUE(posterior.build(node->familyList(), evidence));
                ASSERT_TRUE(tree.familyPosterior(*node, posterior));
                for (std::uint64_t cell = 0; cell < posterior.cellCount(); ++cell) {
                    const auto found =
                        expected.familyPosteriors[i].find(familyStates(posterior, *node, cell));
                    // A family state without a key contradicts the evidence or has no probability
                    // mass, and the tree must then report 0 too.
                    const double want =
                        found == expected.familyPosteriors[i].end() ? 0.0 : found->second;
                    ASSERT_NEAR(posterior[cell], want, 1e-12)
                        << "seed " << seed << " case " << c << " node " << node->name;
                }
                ++i;
            }
        }
    }
}

// A chain of two thousand genes, 2 % of values missing: P(evidence) is far below the smallest
// double, so an unscaled tree loses it. Family posteriors and the log-likelihood equal a
// forward-backward pass in log space.
TEST(JunctionTree, LongChainMatchesForwardBackwardInLogSpace) {
    constexpr std::size_t kLength = 2000;
    std::mt19937 rng(7);
    BayesNet net;
    std::vector<BnNode*> nodes;
    for (std::size_t i = 0; i < kLength; ++i) {
        // Mixing two and three states makes neighbouring tables differ in shape, so swapped
        // strides or dimensions would show.
        nodes.push_back(testing::addStateNode(
            net, "G" + std::to_string(i), std::uniform_int_distribution<std::uint32_t>(2, 3)(rng)));
        if (i > 0) {
            testing::addParent(net, nodes[i - 1], nodes[i]);
        }
    }
    std::uniform_real_distribution<double> value(0.05, 1.0);
    for (BnNode* node : nodes) {
        for (double& v : node->tables.workingCpd->values()) {
            v = value(rng);
        }
        // The raw draws are only positive weights; this turns each block into a distribution over
        // the node's states.
        node->tables.workingCpd->normalise();
    }
    testing::bindRandomCases(rng, net, 2, 0.02, 0.0);
    ASSERT_TRUE(JunctionTree::build(net));
    JunctionTree& tree = *JunctionTree::of(net);
    ASSERT_EQ(tree.componentCount(), 1u);
    ASSERT_TRUE(tree.loadParameters());
    const double impossible = -std::numeric_limits<double>::infinity();

    for (std::size_t c = 0; c < net.caseTable->caseCount(); ++c) {
        const Assignment evidence = evidenceOf(net, c);
        // logEvidence[i][t]: 0 when state t agrees with the case, -infinity otherwise.
        std::vector<std::vector<double>> logEvidence(kLength);
        // logTransition[i][s][t] = log P(node i = t | node i-1 = s); node 0 uses s = 0 only.
        std::vector<std::vector<std::vector<double>>> logTransition(kLength);
        for (std::size_t i = 0; i < kLength; ++i) {
            const std::uint32_t states = nodes[i]->stateCount();
            // The root is given one dummy parent state, so the recursions below need no separate
            // table shape for it.
            const std::uint32_t parentStates = i == 0 ? 1 : nodes[i - 1]->stateCount();
            logEvidence[i].assign(states, 0.0);
            if (evidence.contains(nodes[i]->id())) {
                for (std::uint32_t t = 0; t < states; ++t) {
                    logEvidence[i][t] =
                        static_cast<std::int32_t>(t) == evidence.get(nodes[i]->id()) ? 0.0
                                                                                     : impossible;
                }
            }
            logTransition[i].assign(parentStates, std::vector<double>(states));
            for (std::uint32_t s = 0; s < parentStates; ++s) {
                for (std::uint32_t t = 0; t < states; ++t) {
                    Assignment family;
                    if (i > 0) {
                        family.set(nodes[i - 1]->id(), s);
                    }
                    family.set(nodes[i]->id(), t);
                    logTransition[i][s][t] = std::log(cpdValue(*nodes[i], family));
                }
            }
        }
        std::vector<std::vector<double>> forward(kLength);
        std::vector<std::vector<double>> backward(kLength);
        for (std::size_t i = 0; i < kLength; ++i) {
            forward[i].resize(nodes[i]->stateCount());
            for (std::uint32_t t = 0; t < forward[i].size(); ++t) {
                std::vector<double> terms;
                for (std::uint32_t s = 0; s < logTransition[i].size(); ++s) {
                    // The root has no predecessor and starts from ln 1 = 0.
                    terms.push_back((i == 0 ? 0.0 : forward[i - 1][s]) + logTransition[i][s][t]);
                }
                // forward[i] already includes the evidence at node i, so whoever combines it with
                // backward[i] must not add that evidence again.
                forward[i][t] = logSumExp(terms) + logEvidence[i][t];
            }
        }
        // The test decrements after comparing, so the body sees kLength - 1 down to 0 without the
        // unsigned index wrapping inside it.
        for (std::size_t i = kLength; i-- > 0;) {
            backward[i].assign(nodes[i]->stateCount(), 0.0);
            // Nothing follows the last node, so its row stays at ln 1 = 0.
            if (i + 1 == kLength) {
                continue;
            }
            for (std::uint32_t s = 0; s < backward[i].size(); ++s) {
                std::vector<double> terms;
                for (std::uint32_t t = 0; t < backward[i + 1].size(); ++t) {
                    // Takes the evidence of node i + 1 and not of node i, the counterpart of what
                    // forward holds.
                    terms.push_back(logTransition[i + 1][s][t] + logEvidence[i + 1][t] +
                                    backward[i + 1][t]);
                }
                backward[i][s] = logSumExp(terms);
            }
        }
        const double logLikelihood = logSumExp(forward[kLength - 1]);
        // The logarithm of the smallest positive double is about -744, so a likelihood below -800
        // cannot be held unscaled. Without this check the test could pass on data that never
        // strain the scaling.
        ASSERT_LT(logLikelihood, -800.0) << "the evidence must underflow a double";

        ASSERT_EQ(tree.enterCase(*net.caseTable, c), 0);
        EXPECT_NEAR(tree.caseLogLikelihood(0), logLikelihood, 1e-9 * std::abs(logLikelihood));
        for (std::size_t i = 0; i < kLength; ++i) {
            Potential posterior;
            ASSERT_TRUE(posterior.build(nodes[i]->familyList(), evidence));
            ASSERT_TRUE(tree.familyPosterior(*nodes[i], posterior));
            for (std::uint64_t cell = 0; cell < posterior.cellCount(); ++cell) {
                const std::vector<std::uint32_t> key = familyStates(posterior, *nodes[i], cell);
                // familyList puts the parent first.
                const std::uint32_t t = key.back();
                const std::uint32_t s = i == 0 ? 0 : key.front();
                // Joins the pass up to the parent, the step to the child with its evidence, and
                // the pass after the child, so every observed value is counted once.
                const double logJoint = (i == 0 ? 0.0 : forward[i - 1][s]) +
                                        logTransition[i][s][t] + logEvidence[i][t] +
                                        backward[i][t];
                // The likelihood is subtracted while still in log space; the exponential of either
                // term alone would be 0.
                ASSERT_NEAR(posterior[cell], std::exp(logJoint - logLikelihood), 1e-9)
                    << "case " << c << " node " << i;
            }
        }
    }
}

// A hub with many observed children: the hub's clique multiplies in over a thousand messages,
// whose product falls below the smallest double before it is rescaled.
TEST(JunctionTree, HubWithManyObservedChildrenMatchesDirectSum) {
    constexpr std::size_t kChildren = 1500;
    std::mt19937 rng(11);
    BayesNet net;
    BnNode* hub = testing::addStateNode(net, "Hub", 3);
    std::vector<BnNode*> children;
    for (std::size_t i = 0; i < kChildren; ++i) {
        children.push_back(testing::addStateNode(net, "C" + std::to_string(i), 3));
        testing::addParent(net, hub, children.back());
    }
    std::uniform_real_distribution<double> value(0.05, 1.0);
    for (BnNode* node : net.bnNodes()) {
        for (double& v : node->tables.workingCpd->values()) {
            v = value(rng);
        }
        node->tables.workingCpd->normalise();
    }
    // No values are left missing here, so clearing the hub below makes it the only unknown.
    testing::bindRandomCases(rng, net, 1, 0.0, 0.0);
    net.caseTable->setValue(0, hub->id(), 0);  // the hub is missing
    ASSERT_TRUE(JunctionTree::build(net));
    JunctionTree& tree = *JunctionTree::of(net);
    ASSERT_TRUE(tree.loadParameters());
    ASSERT_EQ(tree.enterCase(*net.caseTable, 0), 0);

    const Assignment evidence = evidenceOf(net, 0);
    // Only three joint states fit the evidence, so the exact answer is a direct sum however many
    // children there are.
    std::vector<double> logJoint(3);  // log P(hub = h, evidence)
    for (std::uint32_t h = 0; h < 3; ++h) {
        // A fresh copy of the evidence with the hub filled in, which makes the family of every
        // child complete.
        Assignment states = evidence;
        states.set(hub->id(), h);
        logJoint[h] = std::log(cpdValue(*hub, states));
        for (const BnNode* child : children) {
            logJoint[h] += std::log(cpdValue(*child, states));
        }
    }
    const double logLikelihood = logSumExp(logJoint);
    EXPECT_NEAR(tree.caseLogLikelihood(0), logLikelihood, 1e-9 * std::abs(logLikelihood));
    Potential posterior;
    ASSERT_TRUE(posterior.build(hub->familyList(), evidence));
    ASSERT_TRUE(tree.familyPosterior(*hub, posterior));
    for (std::uint32_t h = 0; h < 3; ++h) {
        // The hub has no parents, so its family table has one cell per hub state and the cell
        // index is the state.
        EXPECT_NEAR(posterior[h], std::exp(logJoint[h] - logLikelihood), 1e-9);
    }
}

// Evidence of probability 0 under the parameters is reported, never divided by.
TEST(JunctionTree, ImpossibleEvidenceHasNoPosterior) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    BnNode* b = addStateNode(net, "B", 2);
    addParent(net, a, b);
    // B is always in its first state.
    std::span<double> values = b->tables.workingCpd->values();
    // Decoding each cell finds the child's state without relying on the layout of the table. The
    // rows become 1, 0 for either state of A.
    for (std::size_t i = 0; i < values.size(); ++i) {
        Assignment states;
        b->tables.workingCpd->decodeIndex(i, states);
        values[i] = states.get(b->id()) == 0 ? 1.0 : 0.0;
    }
    auto cases = std::make_shared<CaseTable>();
    cases->createCases(1);
    // Code 2 is state index 1, the one B can never take.
    cases->setValue(0, b->id(), 2);
    net.caseTable = cases;
    ASSERT_TRUE(JunctionTree::build(net));
    JunctionTree& tree = *JunctionTree::of(net);
    ASSERT_TRUE(tree.loadParameters());
    // Entering the case still succeeds; that it is impossible shows only in the likelihood and in
    // the refused posterior.
    ASSERT_EQ(tree.enterCase(*cases, 0), 0);
    EXPECT_EQ(tree.caseLogLikelihood(0), -std::numeric_limits<double>::infinity());
    FamilyTable counts;
    ASSERT_TRUE(counts.buildFamily(a->familyList(), a->variable()));
    counts.fillZeros();
    // The refusal has to leave the counts untouched, so that a caller summing over cases keeps
    // what it has gathered so far.
    EXPECT_FALSE(tree.addFamilyPosterior(*a, counts));
    EXPECT_EQ(counts.sum(), 0.0);
}

// A grid of four-state genes (each with the gene above and the one to its left as parents) has
// no family over four nodes but needs cliques wider than the grid: the tree is refused and the
// failure names the clique.
TEST(JunctionTree, RefusesACliqueOverTheCapAndSaysWhy) {
    constexpr std::size_t kSide = 16;
    BayesNet net;
    std::vector<BnNode*> grid;
    for (std::size_t i = 0; i < kSide * kSide; ++i) {
        grid.push_back(addStateNode(net, "G" + std::to_string(i), 4));
        // Genes in the first column have no left neighbour, and the next test skips the one above
        // for the first row. Every parent has a lower index than its child, so no cycle can arise.
        if (i % kSide > 0) {
            addParent(net, grid[i - 1], grid[i]);
        }
        if (i >= kSide) {
            addParent(net, grid[i - kSide], grid[i]);
        }
    }
    OversizedClique oversized;
    EXPECT_FALSE(JunctionTree::build(net, &oversized));
    EXPECT_EQ(net.junctionTree, nullptr);
    // A refused build leaves no clique index on the nodes, and a negative value stands for none.
    EXPECT_LT(grid.back()->familyClique, 0);
    ASSERT_GT(oversized.nodes.size(), 13u);  // 4^13 cells are exactly the cap
    ASSERT_TRUE(oversized.cells());
    // With four states each, n nodes need 4^n = 2^(2n) cells; 14 nodes would give 2^28.
    EXPECT_EQ(*oversized.cells(), std::uint64_t{1} << (2 * oversized.nodes.size()));
    EXPECT_EQ(oversized.stateCounts, std::vector<std::uint32_t>(oversized.nodes.size(), 4));
    for (ElementId id : oversized.nodes) {
        EXPECT_NE(net.findBnNode(id), nullptr);
    }
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the message without fixing the rest.
    EXPECT_EQ(oversized.message().rfind("exact inference needs a table of ", 0), 0u);

    // A grid a quarter the size is fine, and a successful build leaves the record empty.
    BayesNet small;
    std::vector<BnNode*> cells;
    for (std::size_t i = 0; i < 16; ++i) {
        cells.push_back(addStateNode(small, "G" + std::to_string(i), 4));
        if (i % 4 > 0) {
            addParent(small, cells[i - 1], cells[i]);
        }
        if (i >= 4) {
            addParent(small, cells[i - 4], cells[i]);
        }
    }
    // The record filled by the failed build is passed in again, so this also shows that a
    // successful build clears old contents.
    EXPECT_TRUE(JunctionTree::build(small, &oversized));
    EXPECT_TRUE(oversized.nodes.empty());
    // Even an accepted tree has to keep its largest clique within the limit on allocated cells.
    EXPECT_LE(JunctionTree::of(small)->largestCliqueCells(), kMaxAllocatedCells);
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
    // The result has three outcomes: 0 for a case entered, 1 for one with an intervention, which
    // the tree does not handle, and -1 for an index outside the table. Callers must check it
    // before asking for posteriors.
    EXPECT_EQ(tree.enterCase(cases, 0), 1);
    EXPECT_EQ(tree.enterCase(cases, 5), -1);
}

// Family posteriors from the tree equal those from elimination, on random networks (sparse
// ones fall apart into several trees) and random cases with missing values.
TEST(JunctionTree, FamilyPosteriorsMatchElimination) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        // Every third seed is sparse, which gives networks with several trees.
        auto net = testing::randomNetwork(rng, 9, seed % 3 == 0 ? 0.1 : 0.35);
        testing::bindRandomCases(rng, *net, 12, 0.35, 0.0);
        ASSERT_TRUE(JunctionTree::build(*net));
        JunctionTree& tree = *JunctionTree::of(*net);
        ASSERT_TRUE(tree.loadParameters());
        // One eliminator is used for all cases of a network, so state left from one query must not
        // leak into the next.
        Eliminator eliminator;
        for (std::size_t c = 0; c < net->caseTable->caseCount(); ++c) {
            ASSERT_EQ(tree.enterCase(*net->caseTable, c), 0);
            // Both methods get the same evidence: the tree through enterCase, elimination through
            // this assignment.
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
                // The tree's table is divided by its sum before comparing, so this check concerns
                // the shape of the posterior and not its scale.
                const double total = fromTree.sum();
                for (std::uint64_t i = 0; i < fromTree.cellCount(); ++i) {
                    ASSERT_NEAR(fromTree[i] / total, fromElimination[i], 1e-10)
                        << "seed " << seed << " case " << c << " node " << node->name;
                }
                // The normalised form adds the same into a table without evidence.
                FamilyTable counts;
                ASSERT_TRUE(counts.buildFamily(family, node->variable()));
                // addFamilyPosterior adds to what the table holds, so it must start from zeros for
                // the sum to be this case's weight alone.
                counts.fillZeros();
                ASSERT_TRUE(tree.addFamilyPosterior(*node, counts));
                // One case adds a total weight of one, however many of the family's values are
                // missing.
                EXPECT_NEAR(counts.sum(), 1.0, 1e-12);
            }
        }
    }
}

}  // namespace
}  // namespace quillmap
