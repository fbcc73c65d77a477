#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/random.h"
#include "inference/em.h"
#include "inference/family_score.h"
#include "learning/structure_search.h"
#include "support/random_network.h"

namespace quillmap {
namespace {

using testing::addParent;
using testing::addStateNode;

// A network of the given node count with sampled complete data and no edges, ready to search.
std::unique_ptr<BayesNet> searchable(unsigned seed, int nodes, std::size_t cases,
                                     double missing = 0.0) {
    std::mt19937 rng(seed);
    auto truth = testing::randomNetwork(rng, nodes, 0.5, 2);
    testing::bindSampledCases(rng, *truth, cases, missing);
    truth->setPrior(0);
    return truth;
}

std::vector<Move> drain(MoveHeap& heap) {
    std::vector<Move> moves;
    while (!heap.empty()) {
        moves.push_back(heap.pop());
    }
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
        return std::tie(a.fromId, a.toId, a.kind) < std::tie(b.fromId, b.toId, b.kind);
    });
    return moves;
}

struct Search {
    explicit Search(BayesNet& searched) : net(searched), stats(std::make_unique<BayesNet>()) {
        stats->workingCopy(net);
        search.useStatsNet(*stats);
    }
    BayesNet& net;
    std::unique_ptr<BayesNet> stats;
    StructureSearch search{net};
};

TEST(StructureSearch, TwoNodesGiveTwoAdditionsThenTheirFollowers) {
    auto net = searchable(1, 2, 50);
    net->deleteAllEdges();
    for (BnNode* node : net->bnNodes()) {
        node->rebuildTables();
    }
    Search s(*net);
    ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
    std::vector<Move> moves = drain(s.search.heap());
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].kind, MoveKind::AddEdge);
    EXPECT_EQ(moves[1].kind, MoveKind::AddEdge);
    EXPECT_EQ(moves[0].fromId, moves[1].toId);
    // Apply A -> B and refresh: B -> A is kept (its child did not change) though now cyclic.
    const Move aToB = moves[0].fromId == 1 ? moves[0] : moves[1];
    for (const Move& m : moves) {
        s.search.heap().push(m);
    }
    ASSERT_EQ(s.search.applyMove(aToB), ApplyResult::Applied);
    ASSERT_TRUE(s.search.refreshAfterMove(aToB));
    moves = drain(s.search.heap());
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].kind, MoveKind::DeleteEdge);   // of A -> B
    EXPECT_EQ(moves[1].kind, MoveKind::ReverseEdge);  // of A -> B
    const Move bToA = moves[2];
    EXPECT_EQ(bToA.kind, MoveKind::AddEdge);
    EXPECT_EQ(bToA.fromId, 2u);
    EXPECT_EQ(s.search.applyMove(bToA), ApplyResult::Rejected);  // it would close a cycle
    EXPECT_EQ(net->edgeCount(), 1u);
    EXPECT_EQ(net->findBnNode(2)->parentCount(), 1u);
}

TEST(StructureSearch, FlagsAndPartialOrderLimitMoves) {
    auto net = searchable(2, 3, 40);
    net->deleteAllEdges();
    for (BnNode* node : net->bnNodes()) {
        node->rebuildTables();
    }
    BnNode* a = net->findBnNode(1);
    BnNode* b = net->findBnNode(2);
    BnNode* c = net->findBnNode(3);
    a->setNoParents(true);   // root: never a child
    c->setNoChildren(true);  // leaf: never a parent
    Search s(*net);
    ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
    for (const Move& m : drain(s.search.heap())) {
        EXPECT_NE(m.toId, a->id());
        EXPECT_NE(m.fromId, c->id());
    }
    // Forbidden and required pairs hold against applyMove.
    net->forbiddenEdges.emplace_back(b->name, c->name);
    net->forbiddenEdges.emplace_back(b->name, a->name);  // so reversing a->b is refused
    net->requiredEdges.emplace_back(a->name, c->name);
    Search constrained(*net);
    EXPECT_EQ(constrained.search.applyMove({b->id(), c->id(), MoveKind::AddEdge, 1.0}),
              ApplyResult::Rejected);
    ASSERT_NE(constrained.search.applyMove({a->id(), c->id(), MoveKind::AddEdge, 1.0}),
              ApplyResult::Rejected);
    EXPECT_EQ(constrained.search.applyMove({a->id(), c->id(), MoveKind::DeleteEdge, 1.0}),
              ApplyResult::Rejected);
    a->setNoParents(false);
    ASSERT_NE(constrained.search.applyMove({a->id(), b->id(), MoveKind::AddEdge, 1.0}),
              ApplyResult::Rejected);
    EXPECT_EQ(constrained.search.applyMove({a->id(), b->id(), MoveKind::ReverseEdge, 1.0}),
              ApplyResult::Rejected);
    EXPECT_EQ(net->edgeCount(), 2u);
}

TEST(StructureSearch, ChooseMoveBreaksTiesAtRandomAndStopsAtNoGain) {
    BayesNet net;
    addStateNode(net, "A", 2);
    StructureSearch search(net);
    EXPECT_TRUE(search.chooseMove(-100.0).empty());
    search.heap().push({1, 2, MoveKind::AddEdge, 0.0});
    EXPECT_TRUE(search.chooseMove(-100.0).empty());
    EXPECT_EQ(search.heap().size(), 1u);  // left in place
    search.heap().clear();
    seedThreadRandom(5);
    int first = 0;
    for (int i = 0; i < 400; ++i) {
        search.heap().clear();
        search.heap().push({1, 2, MoveKind::AddEdge, 2.0});
        search.heap().push({3, 4, MoveKind::AddEdge, 2.0 - 1e-13});  // tied relative to 1e3
        search.heap().push({5, 6, MoveKind::AddEdge, 1.0});
        const Move chosen = search.chooseMove(-1000.0);
        ASSERT_TRUE(chosen.fromId == 1 || chosen.fromId == 3);
        first += chosen.fromId == 1 ? 1 : 0;
        EXPECT_EQ(search.heap().size(), 2u);
    }
    EXPECT_GT(first, 150);
    EXPECT_LT(first, 250);
}

// Deltas held in the heap stay exact: after any sequence of applied moves, every move's delta
// equals the change of the full network score when it is applied.
TEST(StructureSearch, IncrementalDeltasMatchFullRescoring) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        auto net = searchable(seed, 6, 120);
        net->deleteAllEdges();
        for (BnNode* node : net->bnNodes()) {
            node->rebuildTables();
        }
        Search s(*net);
        seedThreadRandom(seed);
        ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
        const auto fullScore = [&] {
            double total = 0.0;
            for (const BnNode* node : net->bnNodes()) {
                std::vector<ElementId> parents;
                for (const BnNode* p : node->parentNodes()) {
                    parents.push_back(p->id());
                }
                total += *s.search.familyScore(node->id(), parents);
            }
            return total;
        };
        for (int step = 0; step < 8 && !s.search.heap().empty(); ++step) {
            const double before = fullScore();
            const Move move = s.search.heap().pop();
            const ApplyResult result = s.search.applyMove(move);
            if (result == ApplyResult::Rejected) {
                continue;
            }
            EXPECT_NEAR(fullScore() - before, move.delta, 1e-8) << "seed " << seed;
            s.search.refreshAfterMove(move);
        }
    }
}

// On complete data a climb skips the full evaluation of a re-estimation: after moves, rejected
// ones among them, the refreshed heap must hold exactly the moves a fresh search of the same
// structure finds, with the same deltas. The whole heap is kept (not only improving moves), so
// that many of its moves turn stale as cycles open and close.
TEST(StructureSearch, RefreshWithoutReestimationEqualsAFullEvaluation) {
    std::size_t rejectedCount = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto net = searchable(seed, 9, 80);
        net->deleteAllEdges();
        for (BnNode* node : net->bnNodes()) {
            ASSERT_TRUE(node->rebuildTables());
        }
        seedThreadRandom(seed);
        Search s(*net);
        ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
        for (int round = 0; round < 4; ++round) {
            std::vector<ElementId> changed;
            std::vector<Move> rejected;
            for (int step = 0; step < 6 && !s.search.heap().empty(); ++step) {
                // Take moves from anywhere in the heap, not only the best, so that reversals,
                // deletions and stale additions are met.
                std::vector<Move> live;
                s.search.heap().forEach([&live](const Move& m) { live.push_back(m); });
                const Move move = live[static_cast<std::size_t>(
                    randomInt(0, static_cast<std::int64_t>(live.size()) - 1))];
                if (s.search.applyMove(move) == ApplyResult::Rejected) {
                    rejected.push_back(move);
                    ++rejectedCount;
                    continue;
                }
                changed.push_back(move.toId);
                if (move.kind == MoveKind::ReverseEdge) {
                    changed.push_back(move.fromId);
                }
                s.search.refreshAfterMove(move);
            }
            s.search.refreshWithoutReestimation(changed, rejected);

            Search fresh(*net);
            ASSERT_TRUE(fresh.search.evaluateAll(neverCancelled()));
            std::vector<Move> kept;
            s.search.heap().forEach([&kept](const Move& m) { kept.push_back(m); });
            MoveHeap copy;
            for (const Move& m : kept) {
                copy.push(m);
            }
            const std::vector<Move> actual = drain(copy);
            const std::vector<Move> expected = drain(fresh.search.heap());
            ASSERT_EQ(actual.size(), expected.size()) << "seed " << seed << " round " << round;
            for (std::size_t i = 0; i < actual.size(); ++i) {
                EXPECT_EQ(actual[i].kind, expected[i].kind);
                EXPECT_EQ(actual[i].fromId, expected[i].fromId);
                EXPECT_EQ(actual[i].toId, expected[i].toId);
                EXPECT_NEAR(actual[i].delta, expected[i].delta, 1e-9);
            }
        }
    }
    // The heap moves picked at random include inadmissible ones.
    EXPECT_GT(rejectedCount, 0u);
}

// A climb ends when its heap holds no improving move, so after every refresh the heap must
// hold every admissible move a fresh evaluation of the same structure finds, with its delta
// (it may hold stale moves besides, which applying rejects). A climb from a non-empty start
// once ended with an improving reversal missing: a move into the edge's tail dropped the
// reversals of that node's out-edges and never offered them again.
TEST(StructureSearch, AfterEveryRefreshTheHeapHoldsEveryMoveAFreshEvaluationFinds) {
    std::size_t reversalsChecked = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto net = searchable(seed, 9, 200);  // starts at its own (random) structure
        for (BnNode* node : net->bnNodes()) {
            ASSERT_TRUE(node->rebuildTables());
        }
        seedThreadRandom(seed);
        Search s(*net);
        ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
        for (int step = 0; step < 12 && !s.search.heap().empty(); ++step) {
            const Move move = s.search.heap().pop();
            if (s.search.applyMove(move) == ApplyResult::Rejected) {
                continue;
            }
            s.search.refreshAfterMove(move);

            std::vector<Move> held;
            s.search.heap().forEach([&held](const Move& m) { held.push_back(m); });
            Search fresh(*net);
            ASSERT_TRUE(fresh.search.evaluateAll(neverCancelled()));
            for (const Move& expected : drain(fresh.search.heap())) {
                const auto found = std::find_if(held.begin(), held.end(), [&](const Move& m) {
                    return m.kind == expected.kind && m.fromId == expected.fromId &&
                           m.toId == expected.toId;
                });
                ASSERT_NE(found, held.end())
                    << "seed " << seed << " step " << step << " kind "
                    << static_cast<int>(expected.kind) << " " << expected.fromId << "->"
                    << expected.toId;
                EXPECT_NEAR(found->delta, expected.delta, 1e-9);
                reversalsChecked += expected.kind == MoveKind::ReverseEdge ? 1 : 0;
            }
        }
    }
    EXPECT_GT(reversalsChecked, 100u);
}

// Between re-estimations on complete data the heap is kept, and each re-estimation tests its
// live moves again: afterwards none may be one that applying would reject (an addition or a
// reversal that closes a cycle over the edges added since). Only moves starting where a new
// edge's tail is reached are tested, so a wrong reach would leave such a move live.
TEST(StructureSearch, AfterARefreshWithoutReestimationNoLiveMoveIsRejected) {
    std::size_t refreshes = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto net = searchable(seed, 12, 200);
        for (BnNode* node : net->bnNodes()) {
            ASSERT_TRUE(node->rebuildTables());
        }
        seedThreadRandom(seed);
        Search s(*net);
        ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
        std::vector<ElementId> changed;
        std::vector<Move> rejected;
        for (int step = 0; step < 40 && !s.search.heap().empty(); ++step) {
            const Move move = s.search.heap().pop();
            if (s.search.applyMove(move) == ApplyResult::Rejected) {
                rejected.push_back(move);
                continue;
            }
            changed.push_back(move.toId);
            if (move.kind == MoveKind::ReverseEdge) {
                changed.push_back(move.fromId);
            }
            s.search.refreshAfterMove(move);
            if (step % 4 != 3) {
                continue;
            }
            s.search.refreshWithoutReestimation(changed, rejected);
            changed.clear();
            rejected.clear();
            ++refreshes;
            std::vector<Move> live;
            s.search.heap().forEach([&live](const Move& m) { live.push_back(m); });
            for (const Move& m : live) {
                EXPECT_NE(s.search.predictApply(m), ApplyResult::Rejected)
                    << "seed " << seed << " step " << step << " kind " << static_cast<int>(m.kind)
                    << " " << m.fromId << "->" << m.toId;
            }
        }
    }
    EXPECT_GT(refreshes, 20u);
}

// The counted-cases score against the score of the counted table: bit for bit where the table
// is about the cases' size (tallied densely), to rounding where it is far larger (8 genes of 20
// cases: thousands of cells, scored from the cells the cases reach).
TEST(StructureSearch, SparseAndDenseFamilyScoresAgree) {
    struct Shape {
        int nodes;
        std::size_t cases;
        bool sameBits;
    };
    for (const Shape shape : {Shape{5, 60, true}, Shape{8, 20, false}}) {
        auto net = searchable(4, shape.nodes, shape.cases);
        FamilyCounter counter(*net);
        for (PriorSetting prior : {0, 5}) {
            for (const BnNode* child : net->bnNodes()) {
                std::vector<Variable> family;
                for (const BnNode* other : net->bnNodes()) {
                    if (other != child) {
                        family.push_back(other->variable());
                    }
                }
                family.push_back(child->variable());
                FamilyTable table;
                ASSERT_TRUE(table.buildFamily(family, child->variable()));
                ASSERT_TRUE(counter.count(child->id(), table));
                const std::optional<double> sparse =
                    counter.observedFamilyScore(child->id(), family, prior);
                ASSERT_TRUE(sparse.has_value());
                if (shape.sameBits) {
                    EXPECT_EQ(*sparse, familyScore(table, prior));
                } else {
                    EXPECT_NEAR(*sparse, familyScore(table, prior), 1e-9 * std::fabs(*sparse));
                }
            }
        }
    }
    auto gappy = searchable(4, 3, 60, 0.2);
    FamilyCounter gappyCounter(*gappy);
    const std::vector<Variable> family{gappy->findBnNode(1)->variable(),
                                       gappy->findBnNode(2)->variable()};
    EXPECT_FALSE(gappyCounter.observedFamilyScore(2, family, 0).has_value());
}

// A child's candidate families scored as a row (its parents laid out once, one pass per
// candidate) give the very bits of scoring each family on its own, in small tables and in
// tables far larger than the cases.
TEST(StructureSearch, RowScoresAreTheFamilyScoresBitForBit) {
    for (const auto& [nodes, cases] : {std::pair{6, 80u}, std::pair{9, 15u}}) {
        auto net = searchable(7, nodes, cases);
        FamilyCounter counter(*net);
        std::mt19937 rng(3);
        for (PriorSetting prior : {0, 5}) {
            for (const BnNode* child : net->bnNodes()) {
                std::vector<Variable> parents;
                for (const BnNode* other : net->bnNodes()) {
                    if (other != child && std::bernoulli_distribution(0.5)(rng)) {
                        parents.push_back(other->variable());
                    }
                }
                ASSERT_TRUE(counter.prepareRow(child->id(), parents, child->variable()));
                for (const BnNode* candidate : net->bnNodes()) {
                    const bool inFamily =
                        candidate == child ||
                        std::any_of(parents.begin(), parents.end(),
                                    [&](const Variable& v) { return v.id == candidate->id(); });
                    if (inFamily) {
                        continue;
                    }
                    std::vector<Variable> family = parents;
                    family.push_back(candidate->variable());
                    std::sort(family.begin(), family.end(),
                              [](const Variable& a, const Variable& b) { return a.id < b.id; });
                    family.push_back(child->variable());
                    const std::optional<double> alone =
                        counter.observedFamilyScore(child->id(), family, prior);
                    ASSERT_TRUE(alone.has_value());
                    const std::optional<double> fromRow =
                        counter.rowFamilyScore(candidate->variable(), prior);
                    ASSERT_TRUE(fromRow.has_value());
                    EXPECT_EQ(*fromRow, *alone) << "child " << child->id() << " candidate "
                                                << candidate->id() << " prior " << prior;
                }
            }
        }
    }
}

TEST(StructureSearch, RandomStructuresAreAcyclicAndRespectTheOrder) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        auto net = searchable(seed, 7, 30);
        net->requiredEdges.emplace_back("N6", "N0");
        net->forbiddenEdges.emplace_back("N1", "N2");
        seedThreadRandom(seed);
        ASSERT_TRUE(randomizeStructure(*net, neverCancelled()));
        EXPECT_TRUE(isScoreSet(net->currentScore));
        EXPECT_EQ(net->findByName("N0")->parentNodes().front()->name, "N6");
        for (const CanvasEdge* edge : net->canvasEdges()) {
            EXPECT_FALSE(const_cast<CanvasEdge*>(edge)->hasCycle());
            EXPECT_FALSE(static_cast<const BnNode*>(edge->from())->name == "N1" &&
                         static_cast<const BnNode*>(edge->to())->name == "N2");
        }
        EXPECT_TRUE(sameStructure(*net, StoredNetwork::fromNetwork(*net)));
    }
    // All roots: nothing can be added, and the loop still ends.
    auto roots = searchable(9, 4, 20);
    for (BnNode* node : roots->bnNodes()) {
        node->setNoParents(true);
    }
    ASSERT_TRUE(randomizeStructure(*roots, neverCancelled()));
    EXPECT_EQ(roots->edgeCount(), 0u);
    // Everything forbidden: attempts are skipped until the bound ends the loop.
    auto forbidden = searchable(9, 3, 20);
    for (const BnNode* a : forbidden->bnNodes()) {
        for (const BnNode* b : forbidden->bnNodes()) {
            forbidden->forbiddenEdges.emplace_back(a->name, b->name);
        }
    }
    ASSERT_TRUE(randomizeStructure(*forbidden, neverCancelled()));
    EXPECT_EQ(forbidden->edgeCount(), 0u);
}

}  // namespace
}  // namespace quillmap

namespace quillmap {
namespace {

// Predicting a move's result and structure agrees with applying it, for every proposed move and
// for moves that have become inadmissible (missing values and linear parents included).
TEST(StructureSearch, PredictionAgreesWithApplying) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto net = searchable(seed, 6, 80, seed % 2 == 0 ? 0.1 : 0.0);
        net->findBnNode(2)->linearParent = seed % 3 == 0;
        net->forbiddenEdges.emplace_back("N3", "N4");
        net->requiredEdges.emplace_back("N0", "N1");
        Search s(*net);
        ASSERT_TRUE(s.search.evaluateAll(neverCancelled()));
        std::vector<Move> moves = drain(s.search.heap());
        for (ElementId a = 1; a <= 6; ++a) {
            for (ElementId b = 1; b <= 6; ++b) {
                for (MoveKind kind :
                     {MoveKind::AddEdge, MoveKind::DeleteEdge, MoveKind::ReverseEdge}) {
                    moves.push_back({a, b, kind, 0.0});
                }
            }
        }
        for (const Move& move : moves) {
            const ApplyResult predicted = s.search.predictApply(move);
            const auto edges = s.search.edgesAfter(move);
            BayesNet copy;
            ASSERT_TRUE(copy.workingCopy(*net));
            StructureSearch trial(copy);
            const ApplyResult applied = trial.applyMove(move);
            ASSERT_EQ(predicted, applied) << "seed " << seed << " move " << move.fromId << "->"
                                          << move.toId << " kind " << static_cast<int>(move.kind);
            if (applied != ApplyResult::Rejected) {
                EXPECT_TRUE(
                    StoredNetwork(edges, {}, 0).sameEdges(StoredNetwork::fromNetwork(copy)));
            }
        }
    }
}

TEST(StructureSearch, ObservedNetworkScoreIsWhatEmComputes) {
    auto net = searchable(3, 5, 150);
    Search s(*net);
    const StoredNetwork structure = StoredNetwork::fromNetwork(*net);
    for (PriorSetting prior : {0, 5}) {
        const std::optional<double> observed = s.search.observedNetworkScore(structure, prior);
        ASSERT_TRUE(observed.has_value());
        BayesNet copy;
        ASSERT_TRUE(copy.workingCopy(*net));
        copy.scoreCache.clear();
        copy.invalidateScore();
        ASSERT_TRUE(scoreUnderPrior(copy, prior));
        EXPECT_NEAR(*observed, copy.currentScore, 1e-8 * std::fabs(copy.currentScore));
    }
    auto gappy = searchable(3, 5, 150, 0.1);
    Search g(*gappy);
    EXPECT_FALSE(g.search.observedNetworkScore(StoredNetwork::fromNetwork(*gappy), 0).has_value());
}

}  // namespace
}  // namespace quillmap
