/*
 * Exercises EM parameter learning on small networks, against results worked out by hand, against a
 * slow reference EM, and, for the E-step, against posteriors added up case by case. The tests
 * typically build a network, bind a case table, set a prior and run EM, then read the outcome from
 * the node tables and the network's current score. In the cases a positive code is a 1-based
 * observed state, 0 is a missing value, and a negative code is a state set by intervention. Prior
 * 0 adds one to each cell, while a positive prior is spread evenly over a table's cells.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/log_gamma.h"
#include "inference/case_components.h"
#include "inference/e_step.h"
#include "inference/em.h"
#include "inference/family_counter.h"
#include "inference/family_score.h"
#include "support/cancel_at_report.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::addParent;
using testing::addStateNode;

// Takes one row per element and one column per case. Rows are given ids 1, 2, ... in order, so
// they must follow the order in which the nodes were added. The first row sets the number of
// cases, so rows must not be empty and the others must be no longer than the first.
void bindCodes(BayesNet& net, const std::vector<std::vector<StateCode>>& rows) {
    auto cases = std::make_shared<CaseTable>();
    cases->createCases(rows.front().size());
    ElementId id = 1;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            cases->setValue(c, id, row[c]);
        }
        ++id;
    }
    net.caseTable = cases;
    net.dataState = DataState::Loaded;
}

// The counts are 3 and 1. Prior 0 gives (3+1)/(4+2) = 4/6; prior 4 adds 4/2 = 2 to each cell,
// giving (3+2)/(4+4) = 5/8.
TEST(Em, RootNodeUnderBothPriors) {
    for (const auto& [prior, expected0, expected1] :
         {std::tuple{0, 4.0 / 6.0, 2.0 / 6.0}, std::tuple{4, 5.0 / 8.0, 3.0 / 8.0}}) {
        BayesNet net;
        BnNode* x = addStateNode(net, "X", 2);
        bindCodes(net, {{1, 1, 1, 2}});
        net.setPrior(prior);
        EmReport report;
        ASSERT_TRUE(runEm(net, &report));
        EXPECT_NEAR((*x->tables.dataCpd)[0], expected0, 1e-12);
        EXPECT_NEAR((*x->tables.dataCpd)[1], expected1, 1e-12);
        // Complete data: the first M-step is final, the second iteration converges.
        EXPECT_EQ(report.iterations, 2);
        // With nothing missing, no case needs an inferred posterior.
        EXPECT_EQ(report.posteriorCases, 0u);
        EXPECT_EQ((*x->tables.savedCounts)[0], 3.0);
        // Prior 0: 1!/5! * 3! * 1! = 6/120. Prior 4, with 2 per cell: G(4)/G(8) * G(5)/G(2) *
        // G(3)/G(2) = 6/5040 * 24 * 2 = 288/5040, where G is the gamma function.
        const double score = prior == 0 ? std::log(6.0 / 120.0) : std::log(288.0 / 5040.0);
        EXPECT_NEAR(net.currentScore, score, 1e-9);
        EXPECT_EQ(net.scoreCache.find(prior), net.currentScore);
    }
}

TEST(Em, InterventionsOnANodeCountOnlyItsChildren) {
    BayesNet net;
    BnNode* x = addStateNode(net, "X", 2);
    BnNode* y = addStateNode(net, "Y", 2);
    addParent(net, x, y);
    bindCodes(net, {{1, -2, 2}, {2, 2, 2}});
    net.setPrior(0);
    ASSERT_TRUE(runEm(net));
    // X: the intervened case adds nothing; Y counts X at its set state.
    EXPECT_EQ(x->tables.savedCounts->sum(), 2.0);
    // Y's own state varies fastest, so the cell index is 2 * X + Y. The intervened case and the
    // last one both land in cell 3.
    EXPECT_EQ((*y->tables.savedCounts)[3], 2.0);  // X=1, Y=1
    EXPECT_EQ((*y->tables.savedCounts)[1], 1.0);  // X=0, Y=1
}

// Complete data fixes the counts whatever the CPDs are, so a rerun must reproduce score and tables
// exactly, in one iteration instead of two.
TEST(Em, SecondRunConvergesAtOnceAndKeepsTheResult) {
    std::mt19937 rng(3);
    auto net = testing::randomNetwork(rng, 5, 0.5);
    testing::bindRandomCases(rng, *net, 60, 0.0, 0.05);
    net->setPrior(5);
    ASSERT_TRUE(runEm(*net));
    const double score = net->currentScore;
    std::vector<std::vector<double>> before;
    for (const BnNode* node : net->bnNodes()) {
        const auto values = node->tables.dataCpd->values();
        before.emplace_back(values.begin(), values.end());
    }
    EmReport report;
    ASSERT_TRUE(runEm(*net, &report));
    EXPECT_EQ(report.iterations, 1);
    EXPECT_EQ(net->currentScore, score);
    std::size_t i = 0;
    for (const BnNode* node : net->bnNodes()) {
        const auto values = node->tables.dataCpd->values();
        EXPECT_EQ(std::vector<double>(values.begin(), values.end()), before[i++]);
    }
    // With missing values the second run starts from the held estimate and moves it by no
    // more than the tolerance.
    testing::bindRandomCases(rng, *net, 60, 0.2, 0.05);
    // The held score belongs to the earlier cases, so it is dropped before EM runs on the new
    // ones.
    net->invalidateScore();
    ASSERT_TRUE(runEm(*net));
    const double missingScore = net->currentScore;
    ASSERT_TRUE(runEm(*net, &report));
    EXPECT_EQ(report.iterations, 1);
    EXPECT_NEAR(net->currentScore, missingScore, 1e-6 * std::fabs(missingScore));
}

// Having nothing to learn from counts as success and leaves the CPD uniform; a stop requested
// beforehand makes the run return false before its first iteration, with the working CPD and the
// score untouched.
TEST(Em, NothingToDoAndStopping) {
    BayesNet net;
    BnNode* x = addStateNode(net, "X", 2);
    EXPECT_TRUE(runEm(net));  // no data
    bindCodes(net, {{1, 2, 2}});
    EXPECT_TRUE(runEm(net));  // prior unset
    EXPECT_DOUBLE_EQ((*x->tables.dataCpd)[0], 0.5);
    BayesNet empty;
    empty.dataState = DataState::Loaded;
    empty.caseTable = std::make_shared<CaseTable>();
    empty.setPrior(0);
    EXPECT_TRUE(runEm(empty));

    net.setPrior(0);
    Cancellation stop;
    stop.request();
    EmReport report;
    EXPECT_FALSE(runEm(net, &report, {}, stop));
    EXPECT_EQ(report.iterations, 0);
    EXPECT_DOUBLE_EQ((*x->tables.workingCpd)[0], 0.5);
    EXPECT_FALSE(isScoreSet(net.currentScore));
    // The same network must still be able to run after the cancelled attempt.
    EXPECT_TRUE(runEm(net, nullptr, {}, neverCancelled()));  // a caller that must not stop
}

// A cancel heard in EM's report after an E-step ends the run there, unscored: the token is the
// only way to stop it.
TEST(Em, ACancelRequestedWhileReportingEndsTheRun) {
    BayesNet net;
    addStateNode(net, "X", 2);
    bindCodes(net, {{1, 1, 2}});
    net.setPrior(0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
    testing::CancelAtReport cancel(0);
    EmReport report;
    EXPECT_FALSE(runEm(net, &report, cancel.sink([&](const ProgressStep& step) {
        EXPECT_EQ(step.phase, kEstimatingPhase);
        heard.emplace_back(step.done, step.total);
    }), cancel.token()));
    // One report, with all three cases done. A second entry would mean that EM went on after the
    // cancel.
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 3}}));
    EXPECT_EQ(report.iterations, 1);
    EXPECT_TRUE(report.interrupted);
    // Being cancelled is told apart from failing: the interrupted flag is set and no failure text
    // is given.
    EXPECT_TRUE(report.failure.empty());
    EXPECT_FALSE(isScoreSet(net.currentScore));
}

TEST(Em, ScoreUnderPriorUsesTheCacheBeforeRunningEm) {
    BayesNet net;
    BnNode* x = addStateNode(net, "X", 2);
    bindCodes(net, {{1, 1, 1, 2}});
    EXPECT_FALSE(scoreUnderPrior(net, -1));
    ASSERT_TRUE(scoreUnderPrior(net, 0));
    EXPECT_NEAR(net.currentScore, std::log(6.0 / 120.0), 1e-9);
    // A planted value that EM could not arrive at shows where the score came from. The CPD stays
    // at prior 0's 4/6 after the cache hit, and moves to 5/8 once prior 4, which is not cached,
    // makes EM run.
    net.cacheScore(5, -42.0);
    ASSERT_TRUE(scoreUnderPrior(net, 5));
    EXPECT_EQ(net.currentScore, -42.0);  // from the cache: no EM ran
    EXPECT_NEAR((*x->tables.dataCpd)[0], 4.0 / 6.0, 1e-12);
    ASSERT_TRUE(scoreUnderPrior(net, 4));
    EXPECT_NEAR((*x->tables.dataCpd)[0], 5.0 / 8.0, 1e-12);
}

// An EM of its own: every case's missing values enumerated over the full joint.
struct BruteForceEm {
    // Runs on net's working CPDs in place; returns the score of the final expected counts.
    static double run(BayesNet& net, PriorSetting prior) {
        std::vector<BnNode*> nodes;
        for (BnNode* node : net.bnNodes()) {
            nodes.push_back(node);
        }
        std::vector<std::vector<double>> counts(nodes.size());
        for (int iteration = 0; iteration < 10000; ++iteration) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                counts[i].assign(nodes[i]->tables.workingCpd->cellCount(), 0.0);
            }
            // E-step: the working CPDs stay fixed until all cases are counted, so every family is
            // counted under the same parameters.
            for (std::size_t c = 0; c < net.caseTable->caseCount(); ++c) {
                std::map<ElementId, std::uint32_t> observed;
                std::map<ElementId, std::uint32_t> clamped;
                for (const BnNode* node : nodes) {
                    const StateCode code = net.caseTable->value(c, node->id());
                    // An intervened value goes into both maps: it is evidence for the other nodes
                    // and also cuts the node off from its own parents.
                    if (code != 0) {
                        observed[node->id()] = stateIndexOf(code);
                    }
                    if (code < 0) {
                        clamped[node->id()] = stateIndexOf(code);
                    }
                }
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    // A state that was set says nothing about the node's own CPD, so the case adds
                    // nothing to this family. The node's children still count it as a parent
                    // value.
                    if (clamped.contains(nodes[i]->id())) {
                        continue;
                    }
                    std::vector<ElementId> family;
                    for (const Variable& v : nodes[i]->familyList()) {
                        family.push_back(v.id);
                    }
                    const Cpd& cpd = *nodes[i]->tables.workingCpd;
                    for (const auto& [key, p] :
                         testing::bruteForcePosterior(net, family, observed, clamped)) {
                        Assignment cell;
                        for (std::size_t m = 0; m < family.size(); ++m) {
                            cell.set(family[m], key[m]);
                        }
                        // The cell is found by variable id, so the order of the family list need
                        // not match the table's layout. A fully observed family adds 1 to a single
                        // cell; otherwise the weight of 1 is shared out among the possible cells.
                        counts[i][static_cast<std::size_t>(cpd.encodeAssignment(cell))] += p;
                    }
                }
            }
            double change = 0.0;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                Cpd& cpd = *nodes[i]->tables.workingCpd;
                const std::uint32_t r = nodes[i]->stateCount();
                // Prior 5 on a table of 6 cells, for example, adds 5/6 to each.
                const double alpha =
                    prior == 0 ? 1.0 : prior / static_cast<double>(cpd.cellCount());
                // Each run of r cells holds the node's states under one parent configuration and
                // is normalised by itself. A configuration with no counts has total 0 and becomes
                // uniform, alpha / (r * alpha) = 1/r.
                for (std::size_t start = 0; start < counts[i].size(); start += r) {
                    double total = 0.0;
                    for (std::uint32_t k = 0; k < r; ++k) {
                        total += counts[i][start + k];
                    }
                    for (std::uint32_t k = 0; k < r; ++k) {
                        const double next = (counts[i][start + k] + alpha) / (total + r * alpha);
                        // Has to be measured before the next line overwrites the old value.
                        change = std::max(change, std::fabs(next - cpd[start + k]));
                        cpd[start + k] = next;
                    }
                }
            }
            if (change <= 5e-6) {
                break;
            }
        }
        // The counts are those of the last E-step, taken before the final CPD update, and the
        // score is the sum of the family scores.
        double score = 0.0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            FamilyTable table;
            table.buildFamily(nodes[i]->familyList(), nodes[i]->variable());
            std::copy(counts[i].begin(), counts[i].end(), table.values().begin());
            score += familyScore(table, prior);
        }
        return score;
    }
};

// The CPDs are compared to 1e-9, much tighter than the reference's stopping threshold of 5e-6, so
// both EMs have to follow the same steps and not merely approach the same limit.
TEST(Em, MatchesBruteForceEmWithMissingValuesAndInterventions) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (PriorSetting prior : {0, 5}) {
            std::mt19937 rng(seed);
            auto net = testing::randomNetwork(rng, 5, 0.45);
            // A uniform start for both runs, since the result depends on where EM begins.
            for (BnNode* node : net->bnNodes()) {
                node->tables.workingCpd->fillOnes();
                node->tables.workingCpd->normalise();
            }
            testing::bindRandomCases(rng, *net, 30, 0.25, seed % 2 == 0 ? 0.1 : 0.0);
            BayesNet reference;
            // Copied before runEm changes the network, so that the reference sees the same cases
            // and the same starting CPDs.
            ASSERT_TRUE(reference.workingCopy(*net));
            const double expectedScore = BruteForceEm::run(reference, prior);

            net->setPrior(prior);
            ASSERT_TRUE(runEm(*net));
            EXPECT_NEAR(net->currentScore, expectedScore, 1e-6 * std::fabs(expectedScore))
                << "seed " << seed << " prior " << prior;
            for (const BnNode* node : net->bnNodes()) {
                const Cpd& ours = *node->tables.dataCpd;
                const Cpd& theirs = *reference.findBnNode(node->id())->tables.workingCpd;
                for (std::uint64_t i = 0; i < ours.cellCount(); ++i) {
                    EXPECT_NEAR(ours[i], theirs[i], 1e-9) << "seed " << seed << " " << node->name;
                }
            }
        }
    }
}

// The E-step takes some posteriors by a shorter road (a family whose one missing member is
// alone in its component): every count must be what the general posterior of each case adds,
// in the same order, to the last bit.
TEST(Em, EStepCountsEqualTheGeneralPosteriorsToTheBit) {
    for (unsigned seed : {3u, 4u, 5u}) {
        std::mt19937 rng(seed);
        auto net = testing::randomNetwork(rng, 14, 0.25);
        testing::bindRandomCases(rng, *net, 150, seed == 5 ? 0.3 : 0.1, 0.05);
        net->setPrior(5);
        EStep eStep(*net);
        ASSERT_TRUE(eStep.prepare());
        ASSERT_TRUE(eStep.run());

        FamilyCounter counter(*net);
        CaseComponents components(*net, true);
        Potential posterior;
        for (const BnNode* node : net->bnNodes()) {
            const FamilyTable& counted = *node->tables.expectedCounts;
            FamilyTable expected;
            std::vector<std::uint32_t> cases;
            // Borrows the table's layout. The copied values must not survive countObserved, or the
            // observed cases would be counted twice.
            ASSERT_TRUE(expected.copyFrom(counted));
            // Counts the cases in which the family is fully observed and lists the remaining ones,
            // which need a posterior.
            ASSERT_TRUE(counter.countObserved(node->id(), expected, cases));
            for (std::uint32_t c : cases) {
                // Entering the case comes first, because the posterior table is then built from
                // the evidence it sets.
                ASSERT_TRUE(components.enter(*net->caseTable, c));
                ASSERT_TRUE(posterior.build(node->familyList(), components.evidence()));
                ASSERT_TRUE(components.posterior(posterior));
                ASSERT_TRUE(posterior.addInto(expected));
            }
            for (std::uint64_t i = 0; i < expected.cellCount(); ++i) {
                // Exact equality is intended. Floating-point sums depend on the order of addition,
                // so the observed counts come first and the posteriors follow in the listed case
                // order.
                EXPECT_EQ(counted[i], expected[i]) << "seed " << seed << " " << node->name;
            }
        }
    }
}

}  // namespace
}  // namespace quillmap
