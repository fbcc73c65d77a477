// Exact inference on networks far beyond what one clique tree or one joint table could hold,
// checked against answers computed here independently: forward-backward on a long chain, and
// enumeration of each component of missing values on a large random network.
#include <gtest/gtest.h>

#include <cmath>

#include "inference/case_components.h"
#include "inference/em.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

// Shared by the network the first test builds and by the reference's k, so both sides use 3 cells
// for the root and 9 for each later gene.
constexpr std::uint32_t kStates = 3;

// EM on a chain by scaled forward-backward: per case the pairwise posteriors of (parent, child)
// give the expected counts; the M-step and the stopping rule are those of the data CPDs.
struct ChainEm {
    std::vector<std::vector<double>> theta;  // per node: k (root) or k*k cells, child fastest
    // Log marginal likelihood of the last pass's expected counts under one pseudo-count per cell,
    // the quantity compared with net.currentScore.
    double score = 0.0;
    // Counts full passes of expectation and update, including the last one that finds the tables
    // settled.
    int iterations = 0;
};

// The ids must be in chain order and not empty: the node at i is taken to have the node at i - 1
// as its only parent, and index 0 as the root. Each pass runs forward and backward over every case
// to fill counts, then replaces theta from them. The tables start uniform, which matters because
// EM's path and its number of passes depend on the starting point.
ChainEm forwardBackwardEm(const CaseTable& cases, const std::vector<ElementId>& ids) {
    const std::size_t n = ids.size();
    const std::size_t k = kStates;
    ChainEm em;
    em.theta.assign(n, {});
    em.theta[0].assign(k, 1.0 / k);
    for (std::size_t i = 1; i < n; ++i) {
        em.theta[i].assign(k * k, 1.0 / k);
    }
    std::vector<std::vector<double>> counts(n);
    std::vector<std::vector<double>> alpha(n, std::vector<double>(k));
    std::vector<std::vector<double>> beta(n, std::vector<double>(k));
    // Evidence as a factor of 0 or 1. A missing value, code 0, allows every state, and the short
    // circuit keeps stateIndexOf from being asked about it.
    const auto allowed = [&](std::size_t c, std::size_t i, std::size_t x) {
        const StateCode code = cases.value(c, ids[i]);
        return code == 0 || stateIndexOf(code) == x ? 1.0 : 0.0;
    };
    // Rescaling at every node keeps products along 2 000 genes from running down to zero. The
    // dropped factors do not matter, since each posterior is normalised again. The sum must be
    // positive, which holds because theta has no zero cell and every case allows at least one
    // state per node.
    const auto normalise = [](std::vector<double>& v) {
        double total = 0.0;
        for (double x : v) {
            total += x;
        }
        for (double& x : v) {
            x /= total;
        }
    };
    for (;;) {
        for (std::size_t i = 0; i < n; ++i) {
            counts[i].assign(em.theta[i].size(), 0.0);
        }
        for (std::size_t c = 0; c < cases.caseCount(); ++c) {
            for (std::size_t x = 0; x < k; ++x) {
                alpha[0][x] = em.theta[0][x] * allowed(c, 0, x);
            }
            normalise(alpha[0]);
            for (std::size_t i = 1; i < n; ++i) {
                // alpha[i][b] is proportional to the probability of state b at node i together
                // with the observed values up to and including node i.
                for (std::size_t b = 0; b < k; ++b) {
                    double sum = 0.0;
                    for (std::size_t a = 0; a < k; ++a) {
                        sum += alpha[i - 1][a] * em.theta[i][a * k + b];
                    }
                    alpha[i][b] = sum * allowed(c, i, b);
                }
                normalise(alpha[i]);
            }
            beta[n - 1].assign(k, 1.0);
            // Runs down to i = 1 and writes beta[i - 1], so the unsigned index never passes below
            // zero.
            for (std::size_t i = n - 1; i > 0; --i) {
                for (std::size_t a = 0; a < k; ++a) {
                    double sum = 0.0;
                    for (std::size_t b = 0; b < k; ++b) {
                        // The evidence at node i goes into beta[i - 1], not beta[i]. This way
                        // alpha[i] * beta[i] counts each observed value once.
                        sum += em.theta[i][a * k + b] * allowed(c, i, b) * beta[i][b];
                    }
                    beta[i - 1][a] = sum;
                }
                normalise(beta[i - 1]);
            }
            std::vector<double> root(k);
            for (std::size_t x = 0; x < k; ++x) {
                root[x] = alpha[0][x] * beta[0][x];
            }
            normalise(root);
            for (std::size_t x = 0; x < k; ++x) {
                counts[0][x] += root[x];
            }
            std::vector<double> pair(k * k);
            for (std::size_t i = 1; i < n; ++i) {
                for (std::size_t a = 0; a < k; ++a) {
                    for (std::size_t b = 0; b < k; ++b) {
                        // alpha[i - 1] covers the values up to the parent and beta[i] those after
                        // the child, so the child's own evidence has to be multiplied in here.
                        pair[a * k + b] = alpha[i - 1][a] * em.theta[i][a * k + b] *
                                          allowed(c, i, b) * beta[i][b];
                    }
                }
                // After this each case adds a total weight of exactly one to the node's table,
                // whether its values are known or spread over states.
                normalise(pair);
                for (std::size_t cell = 0; cell < k * k; ++cell) {
                    counts[i][cell] += pair[cell];
                }
            }
        }
        ++em.iterations;
        // "uniform prior =1": one pseudo-count per cell.
        bool converged = true;
        for (std::size_t i = 0; i < n; ++i) {
            // Each run of k cells is the child's distribution for one parent state and is
            // normalised by itself. Counts 2, 1, 0 give a total of 6 and the new row 3/6, 2/6,
            // 1/6.
            for (std::size_t start = 0; start < counts[i].size(); start += k) {
                double total = 0.0;
                for (std::size_t b = 0; b < k; ++b) {
                    total += counts[i][start + b] + 1.0;
                }
                for (std::size_t b = 0; b < k; ++b) {
                    const double next = (counts[i][start + b] + 1.0) / total;
                    // Compared before the cell is overwritten. One cell that moved further than
                    // the tolerance forces another pass, and the converging pass still stores its
                    // update.
                    converged = converged && std::fabs(next - em.theta[i][start + b]) <= 5e-6;
                    em.theta[i][start + b] = next;
                }
            }
        }
        if (converged) {
            break;
        }
    }
    // Uses the counts of the final pass, which were gathered under the tables from before its
    // update. A row with counts 2, 1, 0 contributes ln(2! * 1! * 0!) + ln 2! - ln 5! = ln(1/30).
    em.score = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t start = 0; start < counts[i].size(); start += k) {
            double total = 0.0;
            for (std::size_t b = 0; b < k; ++b) {
                em.score += std::lgamma(1.0 + counts[i][start + b]);
                total += counts[i][start + b];
            }
            em.score += std::lgamma(static_cast<double>(k)) -
                        std::lgamma(static_cast<double>(k) + total);
        }
    }
    return em;
}

// A chain of 2 000 genes, data drawn from it with values missing alone and in runs of up to 14
// (too many for one table of the run's joint): EM's data CPDs and score equal forward-backward.
TEST(ExactAtScale, EmOnALongChainEqualsForwardBackward) {
    std::mt19937 rng(11);
    BayesNet net;
    std::vector<BnNode*> chain;
    for (int i = 0; i < 2000; ++i) {
        chain.push_back(testing::addStateNode(net, "G" + std::to_string(i), kStates));
        if (i > 0) {
            testing::addParent(net, chain[static_cast<std::size_t>(i - 1)], chain.back());
        }
    }
    // The lower bound above zero keeps every state possible, so no sampled case can have
    // probability 0.
    std::uniform_real_distribution<double> value(0.05, 1.0);
    for (BnNode* node : chain) {
        for (double& v : node->tables.workingCpd->values()) {
            v = value(rng);
        }
        node->tables.workingCpd->normalise();
    }
    testing::bindSampledCases(rng, net, 40, 0.08);
    for (std::size_t c = 0; c < 40; ++c) {
        for (int run = 0; run < 3; ++run) {
            const int length = std::uniform_int_distribution<int>(1, 14)(rng);
            // The upper end is inclusive: with length 14 the last start is 1986 and the run ends
            // at gene 1999. Runs of one case may overlap.
            const int start = std::uniform_int_distribution<int>(0, 2000 - length)(rng);
            for (int i = start; i < start + length; ++i) {
                net.caseTable->setValue(c, chain[static_cast<std::size_t>(i)]->id(), 0);
            }
        }
    }
    for (BnNode* node : chain) {
        // Has to come after the sampling, because it discards the random tables the data are drawn
        // from.
        ASSERT_TRUE(node->rebuildTables());  // EM starts from uniform tables, as the reference
    }
    // Setting 0 means one pseudo-count per cell, matching the + 1.0 in the reference's update.
    net.setPrior(0);
    EmReport report;
    ASSERT_TRUE(runEm(net, &report));
    std::vector<ElementId> ids;
    for (const BnNode* node : chain) {
        ids.push_back(node->id());
    }
    const ChainEm expected = forwardBackwardEm(*net.caseTable, ids);
    // Exact equality holds only if the start, the update and the stopping rule all agree; a
    // different tolerance would show up here first.
    EXPECT_EQ(report.iterations, expected.iterations);
    // The tolerance is relative because the score sums terms over 2 000 families.
    EXPECT_NEAR(net.currentScore, expected.score, 1e-7 * std::fabs(expected.score));
    double largest = 0.0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // Both tables keep the parent state as the slow index and the child as the fast one, so
        // cells can be compared position by position.
        const std::span<const double> data = chain[i]->tables.dataCpd->values();
        ASSERT_EQ(data.size(), expected.theta[i].size());
        for (std::size_t cell = 0; cell < data.size(); ++cell) {
            largest = std::max(largest, std::fabs(data[cell] - expected.theta[i][cell]));
        }
    }
    EXPECT_LT(largest, 1e-9);
}

// A planted 1 000-gene network with 5 % of the values missing: in every case the joint
// posterior of each component of missing values (up to 7 members) and the case's likelihood
// equal an enumeration of the component's states over the CPDs of the families touching it.
TEST(ExactAtScale, ComponentsOfALargeNetworkEqualEnumeration) {
    const auto truth = testing::PlantedNetwork::draw(1000, 23);
    const auto net =
        truth.plantedStructure(truth.sample(12, 24, 0.05), testing::PlantedCpds::Working);
    const CaseTable& cases = *net->caseTable;
    CaseComponents components(*net, false);
    std::size_t checked = 0;
    for (std::size_t c = 0; c < cases.caseCount(); ++c) {
        ASSERT_TRUE(components.enter(cases, c));
        double logLikelihood = 0.0;
        ASSERT_TRUE(components.logLikelihood(logLikelihood));
        // ln P(e): observed families multiply in; each component sums over its states.
        double expectedLog = 0.0;
        // Indexed directly by node id, hence one slot more than the last id.
        std::vector<bool> touched(static_cast<std::size_t>(net->lastNodeId()) + 1, false);
        for (std::size_t k = 0; k < components.componentCount(); ++k) {
            const std::vector<ElementId>& members = components.componentMembers(k);
            ASSERT_LE(members.size(), 7u) << "case " << c;
            std::vector<const BnNode*> families;
            for (const BnNode* node : net->bnNodes()) {
                // A family belongs to the component if the node itself or one of its parents is a
                // member. These are the CPDs whose value changes with the members' states. The sum
                // over components is right only if no family touches two of them, as its factor
                // would then enter both totals.
                bool inFamily = std::find(members.begin(), members.end(), node->id()) !=
                                members.end();
                for (const BnNode* parent : node->parentNodes()) {
                    inFamily = inFamily || std::find(members.begin(), members.end(),
                                                     parent->id()) != members.end();
                }
                if (inFamily) {
                    families.push_back(node);
                    touched[node->id()] = true;
                }
            }
            std::vector<Variable> scope;
            for (ElementId id : members) {
                scope.push_back(net->findBnNode(id)->variable());
            }
            Potential table;
            ASSERT_TRUE(table.build(scope));
            ASSERT_TRUE(components.posterior(table));
            // Starts from the observed values; every cell below overwrites all members, so nothing
            // carries over from the cell before.
            Assignment state = components.evidence();
            std::vector<double> weights;
            double total = 0.0;
            for (std::uint64_t cell = 0; cell < table.cellCount(); ++cell) {
                Assignment own;
                table.decodeIndex(cell, own);
                for (ElementId id : members) {
                    state.set(id, static_cast<std::uint32_t>(own.get(id)));
                }
                double p = 1.0;
                for (const BnNode* node : families) {
                    const Cpd& cpd = *node->tables.workingCpd;
                    p *= cpd[static_cast<std::uint64_t>(cpd.encodeAssignment(state))];
                }
                weights.push_back(p);
                // The sum over the member states is this component's factor of P(e), and also what
                // turns the weights into the posterior.
                total += p;
            }
            for (std::uint64_t cell = 0; cell < table.cellCount(); ++cell) {
                EXPECT_NEAR(table[cell], weights[cell] / total, 1e-12);
            }
            expectedLog += std::log(total);
            ++checked;
        }
        // Families without a missing member have one fixed CPD value in this case, so they enter
        // the likelihood as plain factors.
        for (const BnNode* node : net->bnNodes()) {
            if (!touched[node->id()]) {
                const Cpd& cpd = *node->tables.workingCpd;
                expectedLog += std::log(
                    cpd[static_cast<std::uint64_t>(cpd.encodeAssignment(components.evidence()))]);
            }
        }
        EXPECT_NEAR(logLikelihood, expectedLog, 1e-9 * std::fabs(expectedLog));
    }
    // Guards against a pass with hardly anything compared, for instance if the sample held few
    // missing values.
    EXPECT_GT(checked, 400u);
}

}  // namespace
}  // namespace quillmap
