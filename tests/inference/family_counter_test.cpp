/*
 * Checks the expected counts of a family, a child with its parents, and the scores derived from
 * them. Small data are counted by hand, random networks by enumerating the joint distribution, and
 * counters with different cache limits are compared with each other. A table must be built for the
 * family before a counter fills it, and a row must be prepared before its candidates are scored.
 * Throughout, a case that intervenes on the child adds nothing, while any other case adds a total
 * weight of one spread over the cells that fit it.
 */
#include <gtest/gtest.h>

#include "inference/family_counter.h"
#include "inference/family_score.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::addParent;
using testing::addStateNode;

// Uses EXPECT because a gtest ASSERT can only return from a void function. The child is passed
// separately, since its position in the family decides the layout of the table.
FamilyTable familyTable(const BnNode& child) {
    FamilyTable table;
    EXPECT_TRUE(table.buildFamily(child.familyList(), child.variable()));
    return table;
}

TEST(CountFamily, CompleteCasesInterventionsAndFailures) {
    BayesNet net;
    BnNode* a = addStateNode(net, "A", 2);
    BnNode* b = addStateNode(net, "B", 3);
    addParent(net, a, b);
    FamilyTable table = familyTable(*b);
    // The table is valid here; the call fails because no case table has been bound to the network.
    EXPECT_FALSE(countFamily(net, b->id(), table));  // no data

    auto cases = std::make_shared<CaseTable>();
    cases->createCases(5);
    // The size of a code less one is the state and a minus sign marks an intervention. The fourth
    // case, -2 and 2, is a = 1 and b = 1, so it lands in cell 3 * 1 + 1 = 4.
    const StateCode values[5][2] = {{1, 1}, {1, 1}, {2, 3}, {-2, 2}, {2, -3}};
    for (std::size_t c = 0; c < 5; ++c) {
        cases->setValue(c, a->id(), values[c][0]);
        cases->setValue(c, b->id(), values[c][1]);
    }
    net.caseTable = cases;
    net.dataState = DataState::Loaded;
    ASSERT_TRUE(countFamily(net, b->id(), table));
    // Cell = 3 * a + b: (0,0) twice, (1,2) once, the intervened parent counts at (1,1), the
    // case that intervenes on B itself adds nothing.
    const double expected[6] = {2, 0, 0, 0, 1, 1};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(table[i], expected[i]) << i;
    }
    FamilyTable wrong = familyTable(*a);
    EXPECT_FALSE(countFamily(net, b->id(), wrong));  // the table does not hold the child
}

// Counts from the columns and posteriors must equal, case by case, the posterior of the
// family computed by enumerating the joint (with intervened nodes cut and fixed).
TEST(CountFamily, EqualsEnumerationWithMissingValuesAndInterventions) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        auto net = testing::randomNetwork(rng, 6, 0.5);
        // Even seeds add interventions and odd seeds have none, so both kinds of data are covered.
        testing::bindRandomCases(rng, *net, 40, 0.2, seed % 2 == 0 ? 0.1 : 0.0);
        // One counter serves all children of the network, so whatever it keeps between calls must
        // not change a later family's counts.
        FamilyCounter counter(*net);
        for (const BnNode* child : net->bnNodes()) {
            FamilyTable table = familyTable(*child);
            ASSERT_TRUE(counter.count(child->id(), table)) << seed;

            std::vector<ElementId> family;
            for (const Variable& v : child->familyList()) {
                family.push_back(v.id);
            }
            std::vector<double> expected(table.cellCount(), 0.0);
            for (std::size_t c = 0; c < net->caseTable->caseCount(); ++c) {
                // An intervention on the child says nothing about how its parents influence it.
                // Interventions on parents stay in.
                if (net->caseTable->value(c, child->id()) < 0) {
                    continue;
                }
                // An intervened node goes into both maps: its state is known like any observed
                // one, and it is also clamped so that its own CPD drops out of the joint.
                std::map<ElementId, std::uint32_t> observed;
                std::map<ElementId, std::uint32_t> clamped;
                for (const BnNode* node : net->bnNodes()) {
                    const StateCode code = net->caseTable->value(c, node->id());
                    if (code != 0) {
                        observed[node->id()] = stateIndexOf(code);
                    }
                    if (code < 0) {
                        clamped[node->id()] = stateIndexOf(code);
                    }
                }
                const auto posterior =
                    testing::bruteForcePosterior(*net, family, observed, clamped);
                // The key lists states in the order of family, so key[i] belongs to family[i].
                // Going through an Assignment lets the table choose its own cell order.
                for (const auto& [key, p] : posterior) {
                    Assignment cell;
                    for (std::size_t i = 0; i < family.size(); ++i) {
                        cell.set(family[i], key[i]);
                    }
                    expected[static_cast<std::size_t>(table.encodeAssignment(cell))] += p;
                }
            }
            for (std::uint64_t i = 0; i < table.cellCount(); ++i) {
                ASSERT_NEAR(table[i], expected[i], 1e-9)
                    << "seed " << seed << " node " << child->name << " cell " << i;
            }
        }
    }
}

TEST(CountFamily, CandidateFamilyOutsideTheStructure) {
    // The search scores families that are not in the network: B with parent C while the
    // network holds A -> B only.
    std::mt19937 rng(5);
    auto net = testing::randomNetwork(rng, 3, 0.0);
    testing::bindRandomCases(rng, *net, 30, 0.15, 0.0);
    const BnNode* b = net->findBnNode(2);
    const BnNode* c = net->findBnNode(3);
    FamilyTable table;
    // The child comes last here too, after its candidate parent.
    const Variable family[] = {c->variable(), b->variable()};
    ASSERT_TRUE(table.buildFamily(family, b->variable()));
    ASSERT_TRUE(countFamily(*net, b->id(), table));
    std::size_t counted = 0;
    for (std::size_t i = 0; i < net->caseTable->caseCount(); ++i) {
        // Code 0 counts as well: a case with B missing still spreads a weight of one over the
        // states of B. Only interventions on B are left out.
        counted += net->caseTable->value(i, b->id()) >= 0 ? 1 : 0;
    }
    EXPECT_NEAR(table.sum(), static_cast<double>(counted), 1e-9);
}

// Counts of random candidate families from the cached component posteriors equal the counts
// computed by elimination case by case, with missing and intervened values, also when the
// cache is too small to hold every case.
TEST(CountFamily, CachedComponentPosteriorsEqualElimination) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto net = testing::randomNetwork(rng, 9, 0.35);
        testing::bindRandomCases(rng, *net, 40, 0.25, seed % 2 == 0 ? 0.1 : 0.0);
        // A limit of 0 leaves no room for cached posteriors, so this counter is the reference that
        // eliminates for each case. The default limit and the limit of 40 are checked against it.
        FamilyCounter eliminating(*net, 0);
        FamilyCounter cached(*net);
        FamilyCounter partlyCached(*net, 40);
        std::vector<Variable> nodes;
        for (const BnNode* node : net->bnNodes()) {
            nodes.push_back(node->variable());
        }
        for (int trial = 0; trial < 10; ++trial) {
            // Shuffling makes families that have nothing to do with the edges of the network, so
            // members may lie in different components.
            std::shuffle(nodes.begin(), nodes.end(), rng);
            // Sizes cycle through 1, 2, 3 and 4; a size of 1 is a child without parents.
            const std::size_t size = 1 + static_cast<std::size_t>(trial % 4);
            const std::vector<Variable> family(nodes.begin(),
                                               nodes.begin() + static_cast<std::ptrdiff_t>(size));
            FamilyTable expected;
            FamilyTable fromCache;
            FamilyTable fromSmallCache;
            ASSERT_TRUE(expected.buildFamily(family, family.back()));
            ASSERT_TRUE(fromCache.buildFamily(family, family.back()));
            ASSERT_TRUE(fromSmallCache.buildFamily(family, family.back()));
            ASSERT_TRUE(eliminating.count(family.back().id, expected));
            ASSERT_TRUE(cached.count(family.back().id, fromCache));
            ASSERT_TRUE(partlyCached.count(family.back().id, fromSmallCache));
            for (std::uint64_t i = 0; i < expected.cellCount(); ++i) {
                EXPECT_NEAR(fromCache[i], expected[i], 1e-9) << seed << " " << trial;
                EXPECT_NEAR(fromSmallCache[i], expected[i], 1e-9) << seed << " " << trial;
            }
        }
    }
}

// A child's candidate families scored as a row (its parents laid out once, each candidate's
// missing cases from the cached posteriors) give the very bits of counting each family into a
// table and scoring it; with a cache too small for every case, the row either declines or
// agrees with elimination.
TEST(CountFamily, RowScoresWithMissingValuesEqualCountedTables) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto net = testing::randomNetwork(rng, 9, 0.35);
        testing::bindRandomCases(rng, *net, 60, 0.25, seed % 2 == 0 ? 0.1 : 0.0);
        FamilyCounter cached(*net);
        FamilyCounter partlyCached(*net, 40);
        FamilyCounter eliminating(*net, 0);
        std::vector<Variable> nodes;
        for (const BnNode* node : net->bnNodes()) {
            nodes.push_back(node->variable());
        }
        int declined = 0;
        for (int trial = 0; trial < 6; ++trial) {
            std::shuffle(nodes.begin(), nodes.end(), rng);
            const Variable child = nodes.front();
            std::vector<Variable> parents(nodes.begin() + 1,
                                          nodes.begin() + 1 + static_cast<std::ptrdiff_t>(trial % 3));
            // Sorted by id, as the counted family is below, so both ways put the parents in the
            // same order.
            std::sort(parents.begin(), parents.end(),
                      [](const Variable& a, const Variable& b) { return a.id < b.id; });
            // The row holds the child and its fixed parents; the candidates scored below are
            // evaluated against this state, so it is prepared again for each trial.
            ASSERT_TRUE(cached.prepareRow(child.id, parents, child));
            ASSERT_TRUE(partlyCached.prepareRow(child.id, parents, child));
            // Position 0 is the child and the fixed parents follow, so the first free candidate
            // sits at 1 + parents.size(). With two parents that is index 3.
            for (std::size_t k = 1 + parents.size(); k < nodes.size(); ++k) {
                const Variable candidate = nodes[k];
                std::vector<Variable> family = parents;
                family.push_back(candidate);
                std::sort(family.begin(), family.end(),
                          [](const Variable& a, const Variable& b) { return a.id < b.id; });
                family.push_back(child);
                FamilyTable table;
                ASSERT_TRUE(table.buildFamily(family, child));
                ASSERT_TRUE(cached.count(child.id, table));
                bool tookPosteriors = false;
                const std::optional<double> row =
                    cached.rowFamilyScoreWithPosteriors(candidate, 0, tookPosteriors);
                // The counter with the default cache limit may not decline any candidate.
                ASSERT_TRUE(row) << seed << " " << trial;
                // Exact comparison on purpose: a search may mix both ways of scoring, and even a
                // last-bit difference could reorder equal candidates.
                EXPECT_EQ(*row, familyScore(table, 0)) << seed << " " << trial;

                FamilyTable exact;
                ASSERT_TRUE(exact.buildFamily(family, child));
                ASSERT_TRUE(eliminating.count(child.id, exact));
                // Setting 5 is used here instead of 0, so the prior that depends on the table size
                // is covered as well.
                const std::optional<double> partial =
                    partlyCached.rowFamilyScoreWithPosteriors(candidate, 5, tookPosteriors);
                if (partial) {
                    EXPECT_NEAR(*partial, familyScore(exact, 5), 1e-9) << seed << " " << trial;
                } else {
                    ++declined;
                }
            }
        }
        EXPECT_LT(declined, 60) << seed;
    }
}

}  // namespace
}  // namespace quillmap
