/*
 * Compares CaseComponents with slower, independent answers on small networks, then checks how it
 * fails on one too large to solve. A case is first entered, and after that the likelihood, the
 * evidence and posteriors over chosen variables are asked of the same object. The evidence it
 * returns shapes the table that posterior fills, so enter has to come before the table is built.
 * Enumeration over joint states gives the expected values, and plain elimination gives a second
 * opinion where no value was set by intervention.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/user_error.h"
#include "inference/case_components.h"
#include "inference/em.h"
#include "inference/variable_elimination.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

// ln P(observed values) by enumerating every joint state: the nodes set by intervention keep
// their state and lose their CPD.
double enumeratedLogLikelihood(const BayesNet& net, const std::map<ElementId, std::uint32_t>& seen,
                               const std::map<ElementId, std::uint32_t>& clamped) {
    std::vector<const BnNode*> nodes;
    for (const BnNode* node : net.bnNodes()) {
        nodes.push_back(node);
    }
    Assignment state;
    for (const BnNode* node : nodes) {
        const auto it = seen.find(node->id());
        // Observed nodes keep their state throughout; missing ones start at state 0 and are
        // stepped through below.
        state.set(node->id(), it == seen.end() ? 0 : it->second);
    }
    double total = 0.0;
    for (;;) {
        double p = 1.0;
        for (const BnNode* node : nodes) {
            // A node set by intervention contributes a factor of 1, while its state still selects
            // the rows of its children's CPDs.
            if (clamped.count(node->id()) == 0) {
                const Cpd& cpd = *node->tables.workingCpd;
                p *= cpd[static_cast<std::uint64_t>(cpd.encodeAssignment(state))];
            }
        }
        total += p;
        // Counts through the missing nodes like an odometer: the first one steps, and when it runs
        // out it returns to 0 and the next one steps. With two missing nodes of 2 and 3 states the
        // order is (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
        std::size_t i = 0;
        for (; i < nodes.size(); ++i) {
            if (seen.count(nodes[i]->id()) != 0) {
                continue;
            }
            const auto s = static_cast<std::uint32_t>(state.get(nodes[i]->id())) + 1;
            if (s < nodes[i]->stateCount()) {
                state.set(nodes[i]->id(), s);
                break;
            }
            state.set(nodes[i]->id(), 0);
        }
        // The index gets this far when each missing node has wrapped round to 0, so all joint
        // states are summed. With nothing missing it happens after the first pass, and the total
        // is one product.
        if (i == nodes.size()) {
            return std::log(total);
        }
    }
}

// Looks up each expected entry in the table. The keys of expected list states in the order of
// query, so the two must be given in the same order; the evidence supplies the remaining
// variables. A failed ASSERT here leaves this helper only, not the test that called it.
void expectPosterior(const Potential& table, const Assignment& evidence,
                     const std::vector<ElementId>& query,
                     const std::map<std::vector<std::uint32_t>, double>& expected) {
    for (const auto& [states, p] : expected) {
        Assignment a = evidence;
        for (std::size_t i = 0; i < query.size(); ++i) {
            a.set(query[i], states[i]);
        }
        const std::int64_t cell = table.encodeAssignment(a);
        ASSERT_GE(cell, 0);
        EXPECT_NEAR(table[static_cast<std::uint64_t>(cell)], p, 1e-10);
    }
}

// Every family posterior, and posteriors over random sets of missing nodes, against
// enumeration and against elimination over the whole network; the likelihood of every case
// against enumeration. Cases hold missing and intervened values; with barren nodes dropped,
// queries over random sets reach barren nodes whose ancestry must be summed out.
TEST(CaseComponents, MatchEnumerationWithMissingValuesAndInterventions) {
    std::size_t barrenWithChildren = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const auto net = testing::randomNetwork(rng, 8, 0.4);
        // Seeds 1, 5, 9 and so on have the larger share of missing values, and even seeds have
        // interventions. The two never meet, since those seeds are odd.
        testing::bindRandomCases(rng, *net, 12, seed % 4 == 1 ? 0.6 : 0.35,
                                 seed % 2 == 0 ? 0.15 : 0.0);
        const CaseTable& cases = *net->caseTable;
        for (const bool dropBarren : {true, false}) {
            // One object serves all cases of a seed, so enter must replace whatever the case
            // before left behind. The third argument is 1 for every third seed and 65536
            // otherwise; the answers have to match enumeration with both.
            CaseComponents components(*net, dropBarren, seed % 3 == 0 ? 1 : 1u << 16);
            for (std::size_t c = 0; c < cases.caseCount(); ++c) {
                ASSERT_TRUE(components.enter(cases, c));
                std::map<ElementId, std::uint32_t> seen;
                std::map<ElementId, std::uint32_t> clamped;
                std::vector<ElementId> missing;
                for (const BnNode* node : net->bnNodes()) {
                    const StateCode code = cases.value(c, node->id());
                    // Code 0 is a missing value, a positive code an observed one and a negative
                    // code one set by intervention. For example 2 means state 1 and -1 means state
                    // 0. Clamped nodes are also entered in seen, because their state is known too.
                    if (code == 0) {
                        missing.push_back(node->id());
                    } else {
                        seen[node->id()] = stateIndexOf(code);
                    }
                    if (code < 0) {
                        clamped[node->id()] = stateIndexOf(code);
                    }
                }
                double logLikelihood = 0.0;
                ASSERT_TRUE(components.logLikelihood(logLikelihood));
                EXPECT_NEAR(logLikelihood, enumeratedLogLikelihood(*net, seen, clamped), 1e-9);

                for (const BnNode* node : net->bnNodes()) {
                    barrenWithChildren +=
                        components.isBarren(node->id()) && !node->outList().empty() ? 1 : 0;
                }
                std::vector<std::vector<Variable>> queries;
                for (const BnNode* node : net->bnNodes()) {
                    queries.push_back(node->familyList());
                }
                // Up to four random subsets of the missing nodes join the families. Unlike a
                // family, such a set may hold nodes that are far apart in the network. An empty
                // draw is skipped.
                for (int q = 0; q < 4 && !missing.empty(); ++q) {
                    std::vector<Variable> query;
                    for (ElementId id : missing) {
                        if (std::bernoulli_distribution(0.5)(rng)) {
                            query.push_back(net->findBnNode(id)->variable());
                        }
                    }
                    if (!query.empty()) {
                        queries.push_back(query);
                    }
                }
                for (const std::vector<Variable>& query : queries) {
                    // Known members of the query are fixed by the evidence, so only the missing
                    // ones are compared. A family with no missing member has nothing left to
                    // check.
                    std::vector<ElementId> free;
                    for (const Variable& v : query) {
                        if (seen.count(v.id) == 0) {
                            free.push_back(v.id);
                        }
                    }
                    if (free.empty()) {
                        continue;
                    }
                    Potential table;
                    ASSERT_TRUE(table.build(query, components.evidence()));
                    ASSERT_TRUE(components.posterior(table)) << seed << " case " << c;
                    expectPosterior(table, components.evidence(), free,
                                    testing::bruteForcePosterior(*net, free, seen, clamped));
                    // eliminationPosterior receives the evidence but not which values were set by
                    // intervention, so its answer is comparable only when there are none.
                    if (clamped.empty()) {
                        Potential eliminated;
                        ASSERT_TRUE(eliminated.build(query, components.evidence()));
                        ASSERT_TRUE(eliminationPosterior(*net, query, components.evidence(),
                                                         eliminated));
                        // Both tables were built from the same query and evidence, so equal
                        // indices mean equal states.
                        for (std::uint64_t i = 0; i < table.cellCount(); ++i) {
                            EXPECT_NEAR(table[i], eliminated[i], 1e-10);
                        }
                    }
                }
            }
        }
    }

    // The cases must reach barren nodes beyond the leaves, or the test shows nothing of them.
    EXPECT_GT(barrenWithChildren, 20u);
}

// A1 -> B <- A2, B -> C, A1 -> D1, A2 -> D2, A1 -> E -> F. With D1 and D2 observed, F set by
// intervention and the rest missing, B and C (all children missing) and E (its only child cut)
// are barren: A1 and A2 fall apart into two components, and B no longer joins them. The family
// posteriors of B and C still carry both parents' evidence.
TEST(CaseComponents, BarrenNodesSplitTheirParentsComponents) {
    std::mt19937 rng(7);
    BayesNet net;
    const auto node = [&](const char* name) { return testing::addStateNode(net, name, 3); };
    BnNode* a1 = node("A1");
    BnNode* a2 = node("A2");
    BnNode* b = node("B");
    BnNode* c = node("C");
    BnNode* d1 = node("D1");
    BnNode* d2 = node("D2");
    BnNode* e = node("E");
    BnNode* f = node("F");
    testing::addParent(net, a1, b);
    testing::addParent(net, a2, b);
    testing::addParent(net, b, c);
    testing::addParent(net, a1, d1);
    testing::addParent(net, a2, d2);
    testing::addParent(net, e, f);
    testing::addParent(net, a1, e);
    std::uniform_real_distribution<double> value(0.05, 1.0);
    for (BnNode* n : net.bnNodes()) {
        // Entries stay well above zero, so no state is ruled out by chance; normalising afterwards
        // turns the random numbers into conditional distributions.
        for (double& v : n->tables.workingCpd->values()) {
            v = value(rng);
        }
        n->tables.workingCpd->normalise();
    }
    auto cases = std::make_shared<CaseTable>();
    cases->createCases(1);
    // Codes 2 and 3 are states 1 and 2, and -1 sets F to state 0 by intervention. The maps seen
    // and clamped below must say the same.
    cases->setValue(0, d1->id(), 2);
    cases->setValue(0, d2->id(), 3);
    cases->setValue(0, f->id(), -1);
    net.caseTable = cases;
    net.dataState = DataState::Loaded;
    const std::map<ElementId, std::uint32_t> seen{{d1->id(), 1}, {d2->id(), 2}, {f->id(), 0}};
    const std::map<ElementId, std::uint32_t> clamped{{f->id(), 0}};

    // With barren nodes kept, B still links A1 to A2, and C and E hang on to them, so all missing
    // nodes form one component.
    CaseComponents kept(net, false);
    ASSERT_TRUE(kept.enter(*cases, 0));
    EXPECT_EQ(kept.componentCount(), 1u);

    CaseComponents components(net, true);
    ASSERT_TRUE(components.enter(*cases, 0));
    for (const BnNode* barren : {b, c, e}) {
        EXPECT_TRUE(components.isBarren(barren->id())) << barren->name;
    }
    EXPECT_FALSE(components.isBarren(a1->id()));
    EXPECT_EQ(components.componentCount(), 2u);
    EXPECT_NE(components.componentOf(a1->id()), components.componentOf(a2->id()));
    double logLikelihood = 0.0;
    ASSERT_TRUE(components.logLikelihood(logLikelihood));
    EXPECT_NEAR(logLikelihood, enumeratedLogLikelihood(net, seen, clamped), 1e-12);
    // The queries mix kept and barren nodes: the first spans both components through B, and C
    // alone needs B and both its parents summed out although none of them is asked for.
    for (const std::vector<ElementId>& query :
         {std::vector<ElementId>{a1->id(), a2->id(), b->id()},
          std::vector<ElementId>{b->id(), c->id()}, std::vector<ElementId>{c->id()},
          std::vector<ElementId>{a1->id(), e->id()}, std::vector<ElementId>{a2->id(), c->id()}}) {
        std::vector<Variable> variables;
        for (ElementId id : query) {
            variables.push_back(net.findBnNode(id)->variable());
        }
        Potential table;
        ASSERT_TRUE(table.build(variables, components.evidence()));
        ASSERT_TRUE(components.posterior(table));
        expectPosterior(table, components.evidence(), query,
                        testing::bruteForcePosterior(net, query, seen, clamped));
    }
}

// A 6 x 6 grid of 40-state genes, every value missing: summing the grid out needs a table of
// 40^6 cells or more. The failure names the values involved and the memory.
TEST(CaseComponents, AComponentBeyondTheCapFailsAndSaysWhy) {
    BayesNet net;
    std::vector<BnNode*> grid;
    for (int i = 0; i < 36; ++i) {
        grid.push_back(testing::addStateNode(net, "G" + std::to_string(i), 40));
    }
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            BnNode* node = grid[static_cast<std::size_t>(6 * r + c)];
            // Each node gets its left and upper neighbours as parents: node 7, at row 1 and column
            // 1, has parents 6 and 1.
            if (c > 0) {
                testing::addParent(net, grid[static_cast<std::size_t>(6 * r + c - 1)], node);
            }
            if (r > 0) {
                testing::addParent(net, grid[static_cast<std::size_t>(6 * r + c - 6)], node);
            }
        }
    }
    auto cases = std::make_shared<CaseTable>();
    cases->createCases(1);
    // Observing the bottom right node leaves 35 of the 36 missing. Each other node is an ancestor
    // of it, so none is barren; without this value dropping barren nodes would take the whole grid
    // away.
    cases->setValue(0, grid.back()->id(), 1);
    net.caseTable = cases;
    net.dataState = DataState::Loaded;

    CaseComponents components(net, true);
    ASSERT_TRUE(components.enter(*cases, 0));
    EXPECT_TRUE(components.hasLargeComponent());
    Potential table;
    ASSERT_TRUE(table.build(grid[20]->familyList(), components.evidence()));
    EXPECT_FALSE(components.posterior(table));
    const std::string& why = components.failure();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The message counts cases from one: case 0 is named case 1.
    EXPECT_EQ(why.rfind("exact inference is impossible for case 1: 35 of its missing values", 0),
              0u)
        << why;
    // The cell count is 40^5. At 8 bytes a cell that is 781.25 MiB, which the message rounds up to
    // 782.
    EXPECT_NE(why.find("needs a table of 102400000 cells (782 MiB), beyond the limit"),
              std::string::npos)
        << why;

    // EM says the same, not the generic message, and keeps no number it did not compute.
    net.setPrior(0);
    // The exception is caught by hand because its text must equal the failure above; returning
    // without a throw is reported as a failure too.
    try {
        reestimate(net);
        ADD_FAILURE() << "the estimation cannot succeed";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), why);
    }
    EXPECT_FALSE(isScoreSet(net.currentScore));
}

}  // namespace
}  // namespace quillmap
