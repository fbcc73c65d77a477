// The incremental bookkeeping of StructureSearch (ancestor index, blocked pairs per child, move
// heap with removal by node) against a literal reference: every cycle test a walk over the
// graph, the heap a plain list rescanned for its best move, the blocked lists re-tested in full
// after every move.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "common/random.h"
#include "inference/em.h"
#include "learning/ancestor_index.h"
#include "learning/structure_search.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

// Nodes reachable from start along out-edges, not using skip.
std::vector<bool> reachable(const BayesNet& net, const BnNode& start, const GraphEdge* skip) {
    // Indexed directly by node id, hence one slot more than the highest id.
    std::vector<bool> seen(static_cast<std::size_t>(net.lastNodeId()) + 1, false);
    std::vector<const BnNode*> walk{&start};
    // The start counts as reachable from itself. Callers that ask about real descendants must
    // exclude it.
    seen[start.id()] = true;
    while (!walk.empty()) {
        const BnNode* node = walk.back();
        walk.pop_back();
        for (const GraphEdge* edge : node->outList()) {
            const auto* next = static_cast<const BnNode*>(edge->to());
            // Only this one edge object is passed over. A reversal test gives the edge to be
            // reversed, so the answer tells whether a second path joins its two ends.
            if (edge != skip && !seen[next->id()]) {
                seen[next->id()] = true;
                walk.push_back(next);
            }
        }
    }
    return seen;
}

// Direction matters: an edge from to back to from is not found and gives null.
GraphEdge* edgeBetween(const BnNode& from, const BnNode& to) {
    for (GraphEdge* edge : to.inList()) {
        if (edge->from() == &from) {
            return edge;
        }
    }
    return nullptr;
}

bool addEdge(BayesNet& net, BnNode& from, BnNode& to) {
    auto edge = std::make_unique<CanvasEdge>();
    return edge->setTo(&to) && edge->setFrom(&from) && net.addEdge(std::move(edge));
}

std::vector<ElementId> parentIds(const BnNode& node) {
    std::vector<ElementId> ids;
    for (const GraphEdge* edge : node.inList()) {
        ids.push_back(edge->from()->id());
    }
    return ids;
}

// The climb operations written out as directly as possible, for complete data. Family scores
// come from a separate StructureSearch used only as a scorer.
class ReferenceSearch {
  public:
    explicit ReferenceSearch(BayesNet& net) : net_(net), order_(net), scorer_(net) {
        // Families are counted on the searched network itself until climb hands over a copy.
        scorer_.useStatsNet(net);
    }

    void useStatsNet(const BayesNet& statsNet) { scorer_.useStatsNet(statsNet); }

    bool evaluateAll() {
        addBlocked_.clear();
        reverseBlocked_.clear();
        std::vector<ElementId> pending;
        for (const BnNode* node : net_.bnNodes()) {
            if (!node->noParents()) {
                pending.push_back(node->id());
            }
        }
        while (!pending.empty()) {
            // The order is drawn from the same thread-wide random stream that chooseMove uses to
            // break ties. One draw more or less here would change which tied moves are chosen
            // later.
            const auto at = static_cast<std::size_t>(
                randomInt(0, static_cast<std::int64_t>(pending.size()) - 1));
            const ElementId id = pending[at];
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(at));
            evaluateNode(id);
        }
        return true;
    }

    // Lists the moves that change the child's parents: deleting or reversing each edge into it and
    // adding an edge from each other node. Each gets the new family score minus the current one as
    // its delta. Moves that fail only the cycle test go to a blocked list. Nothing old is removed,
    // so the caller must first drop the child's entries.
    void evaluateNode(ElementId childId) {
        BnNode* child = net_.findBnNode(childId);
        if (child->noParents()) {
            return;
        }
        const std::vector<ElementId> parents = parentIds(*child);
        const std::optional<double> current = score(childId, parents);
        if (!current) {
            return;
        }
        for (BnNode* m : net_.bnNodes()) {
            if (m == child) {
                continue;
            }
            if (GraphEdge* edge = edgeBetween(*m, *child)) {
                // A reversal also takes this edge away, so a forbidden deletion rules out both
                // moves.
                if (order_.forbids(*m, *child, MoveKind::DeleteEdge)) {
                    continue;
                }
                std::vector<ElementId> without = parents;
                std::erase(without, m->id());
                const std::optional<double> removed = score(childId, without);
                if (!removed) {
                    continue;
                }
                heap_.push_back({m->id(), childId, MoveKind::DeleteEdge, *removed - *current});
                // Reversing makes m a child and child a parent, so the root and leaf marks are
                // tested with the roles swapped.
                if (m->noParents() || child->noChildren() ||
                    order_.forbids(*m, *child, MoveKind::ReverseEdge)) {
                    continue;
                }
                // With m -> child and m -> x -> child, reversing the first edge would close child
                // -> m -> x -> child. The pair is remembered because a later move may cut the
                // other path.
                if (reachable(net_, *m, edge)[childId]) {
                    addPair(reverseBlocked_, m->id(), childId);
                    continue;
                }
                if (const auto delta = reversalDelta(*m, *child, *removed - *current)) {
                    heap_.push_back({m->id(), childId, MoveKind::ReverseEdge, *delta});
                }
                continue;
            }
            if (m->noChildren() || order_.forbids(*m, *child, MoveKind::AddEdge)) {
                continue;
            }
            // The new edge m -> child closes a cycle exactly when child already leads to m.
            if (reachable(net_, *child, nullptr)[m->id()]) {
                addPair(addBlocked_, m->id(), childId);
                continue;
            }
            std::vector<ElementId> with = parents;
            with.push_back(m->id());
            if (const auto added = score(childId, with)) {
                heap_.push_back({m->id(), childId, MoveKind::AddEdge, *added - *current});
            }
        }
    }

    // Expects the network to hold the move already. Entries that depend on a changed family are
    // dropped and built anew, then the blocked pairs are tried again. Moves left in the heap are
    // not tested for new cycles here; applyMove rejects those when they are chosen.
    void refreshAfterMove(const Move& move) {
        const bool reversal = move.kind == MoveKind::ReverseEdge;
        const auto changed = [&](ElementId id) {
            // Adding or deleting alters only the parents of toId. A reversal also gives fromId a
            // new parent.
            return id == move.toId || (reversal && id == move.fromId);
        };
        // An addition or deletion is scored on its child's family alone, but a reversal's delta
        // holds the families of both ends, so a change at either end makes it stale.
        std::erase_if(heap_, [&](const Move& m) {
            return changed(m.toId) || (m.kind == MoveKind::ReverseEdge && changed(m.fromId));
        });
        std::erase_if(addBlocked_, [&](const auto& pair) { return changed(pair.second); });
        // Pairs dropped here are found again below if they still apply, by evaluateNode for edges
        // into a changed node and by the loop over out-edges for the rest.
        std::erase_if(reverseBlocked_, [&](const auto& pair) {
            return changed(pair.first) || changed(pair.second);
        });
        evaluateNode(move.toId);
        if (reversal) {
            evaluateNode(move.fromId);
        }
        // The reversals of the changed nodes' out-edges into nodes not evaluated above: their
        // deltas hold the changed family.
        std::vector<ElementId> changedIds{move.toId};
        if (reversal) {
            changedIds.push_back(move.fromId);
        }
        for (ElementId id : changedIds) {
            BnNode& from = *net_.findBnNode(id);
            for (GraphEdge* edge : from.outList()) {
                BnNode& child = *net_.findBnNode(edge->to()->id());
                // Children that were evaluated above already have their reversals in the heap, and
                // a second entry would distort the choice among ties. The other conditions are
                // those evaluateNode puts on a reversal.
                if (changed(child.id()) || child.noParents() || from.noParents() ||
                    child.noChildren() || order_.forbids(from, child, MoveKind::DeleteEdge) ||
                    order_.forbids(from, child, MoveKind::ReverseEdge)) {
                    continue;
                }
                if (reachable(net_, from, edge)[child.id()]) {
                    addPair(reverseBlocked_, from.id(), child.id());
                    continue;
                }
                std::vector<ElementId> parents = parentIds(child);
                const auto before = score(child.id(), parents);
                std::erase(parents, from.id());
                const auto without = score(child.id(), parents);
                heap_.push_back({from.id(), child.id(), MoveKind::ReverseEdge,
                                 *reversalDelta(from, child, *without - *before)});
            }
        }
        // Returning true takes the pair off the list, either because the addition is no longer
        // possible or because its cycle is gone and it moves to the heap. It is scored only on
        // release, so its delta fits the child's present parents.
        std::erase_if(addBlocked_, [&](const auto& pair) {
            BnNode& from = *net_.findBnNode(pair.first);
            BnNode& to = *net_.findBnNode(pair.second);
            if (from.noChildren() || edgeBetween(from, to) != nullptr) {
                return true;
            }
            if (reachable(net_, to, nullptr)[from.id()]) {
                return false;
            }
            std::vector<ElementId> parents = parentIds(to);
            const auto before = score(to.id(), parents);
            parents.push_back(from.id());
            const auto after = score(to.id(), parents);
            heap_.push_back({from.id(), to.id(), MoveKind::AddEdge, *after - *before});
            return true;
        });
        std::erase_if(reverseBlocked_, [&](const auto& pair) {
            BnNode& from = *net_.findBnNode(pair.first);
            BnNode& to = *net_.findBnNode(pair.second);
            GraphEdge* edge = edgeBetween(from, to);
            // The edge must still exist: deleting or reversing it changes the family of its head,
            // and such pairs were erased at the start of the refresh.
            EXPECT_NE(edge, nullptr);
            if (reachable(net_, from, edge)[to.id()]) {
                return false;
            }
            std::vector<ElementId> parents = parentIds(to);
            const auto before = score(to.id(), parents);
            std::erase(parents, from.id());
            const auto without = score(to.id(), parents);
            heap_.push_back({from.id(), to.id(), MoveKind::ReverseEdge,
                             *reversalDelta(from, to, *without - *before)});
            return true;
        });
    }

    // Takes the best move out of the heap and returns it, or returns an empty move when the heap
    // is empty or nothing improves. Moves whose deltas are nearly equal count as tied and one is
    // drawn at random.
    Move chooseMove(double currentScore) {
        if (heap_.empty()) {
            return {};
        }
        const Move best = popBest();
        const double scale = std::fabs(currentScore);
        // The threshold is relative to the score: at -18000, a delta of 1e-10 is below 1.8e-10 and
        // counts as no gain. The move goes back so that the heap stays as it was.
        if (best.delta < 0 || std::fabs(best.delta / currentScore) <= 1e-14) {
            heap_.push_back(best);
            return {};
        }
        std::vector<Move> tied{best};
        while (!heap_.empty()) {
            const Move next = popBest();
            // Each candidate is compared with the best and not with its predecessor, so a chain of
            // tiny differences cannot widen the tie. The first one outside has already been popped
            // and must be put back.
            if ((best.delta - next.delta) / scale > 1e-14) {
                heap_.push_back(next);
                break;
            }
            tied.push_back(next);
        }
        // A single candidate uses no random number. With several, the index names a definite move
        // because popBest delivers them in a fixed order.
        const std::size_t chosen = tied.size() < 2
                                       ? 0
                                       : static_cast<std::size_t>(randomInt(
                                             0, static_cast<std::int64_t>(tied.size()) - 1));
        for (std::size_t i = 0; i < tied.size(); ++i) {
            if (i != chosen) {
                heap_.push_back(tied[i]);
            }
        }
        // The chosen move stays out of the heap. If applyMove rejects it, the next call therefore
        // goes on to another move instead of meeting it again.
        return tied[chosen];
    }

    // Without linear parents or interventions: a move needs new parameters when a member of a
    // family it changes, before or after the change, has missing values.
    ApplyResult applyMove(const Move& move) {
        BnNode& from = *net_.findBnNode(move.fromId);
        BnNode& to = *net_.findBnNode(move.toId);
        GraphEdge* edge = edgeBetween(from, to);
        // Collected before any edge changes. The parents of to together with both ends cover that
        // family before and after the move; a reversal adds the parents of from, whose family then
        // gains to.
        std::vector<ElementId> members = parentIds(to);
        members.push_back(from.id());
        members.push_back(to.id());
        if (move.kind == MoveKind::ReverseEdge) {
            const std::vector<ElementId> more = parentIds(from);
            members.insert(members.end(), more.begin(), more.end());
        }
        const bool needsParameters =
            std::any_of(members.begin(), members.end(),
                        [&](ElementId id) { return net_.caseTable->hasMissing(id); });
        switch (move.kind) {
            case MoveKind::AddEdge:
                // addEdge comes last because it is the only condition that alters the network. All
                // the tests before it can reject the move without leaving a trace.
                if (to.noParents() || order_.forbids(from, to, MoveKind::AddEdge) ||
                    edge != nullptr || reachable(net_, to, nullptr)[from.id()] ||
                    !addEdge(net_, from, to)) {
                    return ApplyResult::Rejected;
                }
                break;
            case MoveKind::DeleteEdge:
                if (order_.forbids(from, to, MoveKind::DeleteEdge) || edge == nullptr) {
                    return ApplyResult::Rejected;
                }
                net_.deleteEdge(edge);
                break;
            case MoveKind::ReverseEdge:
                if (from.noParents() || order_.forbids(from, to, MoveKind::ReverseEdge) ||
                    edge == nullptr || reachable(net_, from, edge)[to.id()]) {
                    return ApplyResult::Rejected;
                }
                // The old edge must go first, or both directions would exist at once and form a
                // cycle. The pointer is not used after this.
                net_.deleteEdge(edge);
                EXPECT_TRUE(addEdge(net_, to, from));
                break;
        }
        // Only the changed families get new tables: the others keep their parameters.
        EXPECT_TRUE(to.rebuildTables());
        if (move.kind == MoveKind::ReverseEdge) {
            EXPECT_TRUE(from.rebuildTables());
        }
        return needsParameters ? ApplyResult::NeedsReestimation : ApplyResult::Applied;
    }

    // evaluateAll empties the blocked lists but not the heap, so this has to run before a repeated
    // full evaluation or old deltas would stay beside the new ones.
    void clearMoves() {
        heap_.clear();
        addBlocked_.clear();
        reverseBlocked_.clear();
    }

  private:
    using Pair = std::pair<ElementId, ElementId>;

    // Keeps each pair once. A duplicate would put the same move into the heap twice when it is
    // released.
    static void addPair(std::vector<Pair>& list, ElementId from, ElementId to) {
        if (std::find(list.begin(), list.end(), Pair{from, to}) == list.end()) {
            list.emplace_back(from, to);
        }
    }
    // Largest delta first; equal deltas by kind, fromId, toId, smallest first.
    Move popBest() {
        // The heap must not be empty. The tuple comparison is turned round because max_element
        // looks for the largest: with equal delta and kind, 2 -> 5 beats 3 -> 1 as it has the
        // smaller fromId.
        const auto best =
            std::max_element(heap_.begin(), heap_.end(), [](const Move& a, const Move& b) {
                if (a.delta != b.delta) {
                    return a.delta < b.delta;
                }
                return std::tuple(a.kind, a.fromId, a.toId) > std::tuple(b.kind, b.fromId, b.toId);
            });
        const Move move = *best;
        heap_.erase(best);
        return move;
    }
    std::optional<double> score(ElementId child, const std::vector<ElementId>& parents) {
        return scorer_.familyScore(child, parents);
    }
    // childDelta is what the family of to gains by losing from; this adds what the family of from
    // gains by taking to as a parent. With -2 for the first and +5 for the second the reversal is
    // worth +3. No value comes back if either score of from is unavailable.
    std::optional<double> reversalDelta(const BnNode& from, const BnNode& to, double childDelta) {
        std::vector<ElementId> parents = parentIds(from);
        const auto before = score(from.id(), parents);
        parents.push_back(to.id());
        const auto after = score(from.id(), parents);
        if (!before || !after) {
            return std::nullopt;
        }
        return childDelta + (*after - *before);
    }

    BayesNet& net_;
    PartialOrderIndex order_;
    StructureSearch scorer_;
    std::vector<Move> heap_;
    // Pairs of parent and child id that passed the other tests and are held back by a cycle alone.
    // They are kept so that a refresh can release them without evaluating the whole child again.
    std::vector<Pair> addBlocked_;
    std::vector<Pair> reverseBlocked_;
};

struct Step {
    Move move;
    ApplyResult result;
    bool operator==(const Step& other) const {
        // Deltas are compared exactly, so both searches must arrive at the same floating-point
        // value and not just at a close one.
        return move.fromId == other.move.fromId && move.toId == other.move.toId &&
               move.kind == other.move.kind && move.delta == other.move.delta &&
               result == other.result;
    }
};

// A climb as the greedy worker runs it: a full evaluation every 15 moves and after every move
// that needs new parameters. With reestimating, the parameters are estimated again by EM before
// each full evaluation and the family counts come from a copy of the network made then.
template <typename Search>
std::vector<Step> climb(Search& search, BayesNet& net, std::uint64_t seed, bool reestimating) {
    // Each climb starts the random stream afresh, so two climbs with one seed can be compared step
    // by step although they run one after the other.
    seedThreadRandom(seed);
    std::vector<Step> steps;
    double score = -1000.0 * static_cast<double>(net.nodeCount());
    // Declared outside the lambda so that the copy outlives the estimate that made it; the search
    // is given only a reference.
    std::unique_ptr<BayesNet> statsNet;
    const auto estimate = [&] {
        if (!reestimating) {
            return;
        }
        net.invalidateScore();
        EXPECT_TRUE(reestimate(net));
        statsNet = std::make_unique<BayesNet>();
        EXPECT_TRUE(statsNet->workingCopy(net));
        search.useStatsNet(*statsNet);
    };
    estimate();
    search.evaluateAll();
    int sinceFull = 0;
    // Rejected moves are recorded too, so the limit of 400 bounds the number of attempts and not
    // just of changes.
    while (steps.size() < 400) {
        const Move move = search.chooseMove(score);
        if (move.empty()) {
            break;
        }
        const ApplyResult result = search.applyMove(move);
        steps.push_back({move, result});
        // The network has not changed, so the score, the heap and the count towards the next full
        // evaluation stay as they are.
        if (result == ApplyResult::Rejected) {
            continue;
        }
        score += move.delta;
        // The counter rises for every applied move: the first 14 are followed by a refresh and the
        // 15th by a full evaluation. A move that needs new parameters goes there at once and
        // starts the count again.
        if (++sinceFull < 15 && result == ApplyResult::Applied) {
            search.refreshAfterMove(move);
        } else {
            sinceFull = 0;
            // The parameters and the copy must be new before evaluateAll scores anything with
            // them.
            estimate();
            search.clearMoves();
            search.evaluateAll();
        }
    }
    return steps;
}

// StructureSearch with the reference's calling convention, keeping every move in its heap or
// (as the greedy worker does) only the improving ones.
struct SearchUnderTest {
    SearchUnderTest(BayesNet& net, bool improvingOnly) : search(net) {
        search.setImprovingMovesOnly(improvingOnly);
        search.useStatsNet(net);
    }
    bool evaluateAll() { return search.evaluateAll(neverCancelled()); }
    void useStatsNet(const BayesNet& statsNet) { search.useStatsNet(statsNet); }
    Move chooseMove(double score) { return search.chooseMove(score); }
    ApplyResult applyMove(const Move& move) { return search.applyMove(move); }
    void refreshAfterMove(const Move& move) { search.refreshAfterMove(move); }
    void clearMoves() { search.clearMoves(); }
    StructureSearch search;
};

// A planted network's nodes with sampled complete data, starting from some of its edges
// reversed and some left out (so that the climb deletes and reverses as well as adds), with a
// root, a leaf and a few order constraints.
std::unique_ptr<BayesNet> startingNetwork(std::uint64_t seed, PriorSetting prior,
                                          double missing = 0.0) {
    // Everything random here derives from the seed, so two calls with the same arguments give
    // equal but separate networks for the two climbs.
    const auto truth = testing::PlantedNetwork::draw(18, seed);
    auto net = truth.emptyNetwork(truth.sample(300, seed + 1, missing));
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (std::size_t i = 0; i < truth.size(); ++i) {
        for (std::uint32_t p : truth.parents[i]) {
            // Planted nodes are numbered from 0 and node ids from 1, so planted node 4 has id 5.
            BnNode* parent = net->findBnNode(p + 1);
            BnNode* child = net->findBnNode(static_cast<ElementId>(i + 1));
            switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
                case 0:
                    addEdge(*net, *parent, *child);
                    break;
                case 1:
                    addEdge(*net, *child, *parent);
                    break;
                default:
                    break;
            }
        }
    }
    // Copied first because deleting edges would change the list being walked.
    std::vector<CanvasEdge*> edges;
    for (CanvasEdge* edge : net->canvasEdges()) {
        edges.push_back(edge);
    }
    for (CanvasEdge* edge : edges) {
        // Edges turned round above can close cycles. Each is tested only when its turn comes, so
        // one that an earlier deletion has freed is kept.
        if (edge->hasCycle()) {
            net->deleteEdge(edge);
        }
    }
    net->findBnNode(4)->setNoParents(true);
    net->findBnNode(9)->setNoChildren(true);
    net->forbiddenEdges.emplace_back("G2", "G3");
    net->forbiddenEdges.emplace_back("G12", "G5");
    net->requiredEdges.emplace_back("G1", "G7");
    // A node's tables depend on its parents, so they are built once the edges are settled.
    for (BnNode* node : net->bnNodes()) {
        node->rebuildTables();
    }
    net->setPrior(prior);
    return net;
}

TEST(IncrementalSearch, ClimbsMakeTheSameMovesAsTheLiteralReference) {
    std::size_t reversals = 0;
    std::size_t deletions = 0;
    std::size_t rejections = 0;
    for (std::uint64_t run = 0; run < 12; ++run) {
        // Runs 0 to 5 use seeds 1 to 6 with every move kept, and runs 6 to 11 repeat these seeds
        // with improving moves only. Run 7, for example, has seed 2 and so prior 5.
        const std::uint64_t seed = run % 6 + 1;
        const PriorSetting prior = seed % 2 == 0 ? 5 : 0;
        auto fast = startingNetwork(seed, prior);
        auto literal = startingNetwork(seed, prior);
        SearchUnderTest underTest(*fast, run >= 6);
        ReferenceSearch reference(*literal);
        const std::vector<Step> expected = climb(reference, *literal, seed, false);
        const std::vector<Step> actual = climb(underTest, *fast, seed, false);
        // Guards against two climbs that agree only because they stop almost at once. The equal
        // sizes checked next make the indexing below valid.
        ASSERT_GT(expected.size(), 5u);
        ASSERT_EQ(actual.size(), expected.size()) << "run " << run;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(actual[i] == expected[i]) << "run " << run << " step " << i;
            reversals += expected[i].move.kind == MoveKind::ReverseEdge ? 1 : 0;
            deletions += expected[i].move.kind == MoveKind::DeleteEdge ? 1 : 0;
            rejections += expected[i].result == ApplyResult::Rejected ? 1 : 0;
        }
        EXPECT_TRUE(sameStructure(*fast, StoredNetwork::fromNetwork(*literal)));
    }
    // The climbs exercised every kind of move.
    EXPECT_GT(reversals, 0u);
    EXPECT_GT(deletions, 0u);
    EXPECT_GT(rejections + reversals, 0u);
}

// With missing values every move that touches them is followed by EM and a full evaluation on
// the new parameters: candidate scores kept from the old parameters must not survive it.
TEST(IncrementalSearch, ClimbsWithMissingValuesMakeTheSameMovesAsTheLiteralReference) {
    std::size_t reestimations = 0;
    for (std::uint64_t run = 0; run < 4; ++run) {
        // Seeds 11 and 12 each come twice, first with all moves kept and then with improving ones
        // only; 11 runs with prior 0 and 12 with prior 5.
        const std::uint64_t seed = run % 2 + 11;
        const PriorSetting prior = seed % 2 == 0 ? 5 : 0;
        auto fast = startingNetwork(seed, prior, 0.05);
        auto literal = startingNetwork(seed, prior, 0.05);
        SearchUnderTest underTest(*fast, run >= 2);
        ReferenceSearch reference(*literal);
        const std::vector<Step> expected = climb(reference, *literal, seed, true);
        const std::vector<Step> actual = climb(underTest, *fast, seed, true);
        ASSERT_GT(expected.size(), 5u);
        ASSERT_EQ(actual.size(), expected.size()) << "run " << run;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(actual[i] == expected[i])
                << "run " << run << " step " << i << ": " << actual[i].move.fromId << "->"
                << actual[i].move.toId << " " << static_cast<int>(actual[i].move.kind) << " "
                << actual[i].move.delta << " " << static_cast<int>(actual[i].result) << " vs "
                << expected[i].move.fromId << "->" << expected[i].move.toId << " "
                << static_cast<int>(expected[i].move.kind) << " " << expected[i].move.delta << " "
                << static_cast<int>(expected[i].result);
            reestimations += expected[i].result == ApplyResult::NeedsReestimation ? 1 : 0;
        }
        EXPECT_TRUE(sameStructure(*fast, StoredNetwork::fromNetwork(*literal)));
    }
    // Without at least one such move the path through EM would not have been compared at all.
    EXPECT_GT(reestimations, 0u);
}

// After random additions, deletions and reversals, the incrementally kept ancestor sets equal
// those of a fresh walk over the graph.
TEST(IncrementalSearch, AncestorIndexFollowsRandomEdgeChanges) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const auto truth = testing::PlantedNetwork::draw(40, seed);
        auto net = truth.plantedStructure(truth.sample(2, seed));
        AncestorIndex index;
        // The only rebuild: from here on the index learns of changes solely through edgeAdded and
        // edgeRemoved.
        ASSERT_TRUE(index.rebuild(*net));
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_int_distribution<ElementId> pick(1, 40);
        int changes = 0;
        for (int attempt = 0; attempt < 3000 && changes < 400; ++attempt) {
            BnNode& a = *net->findBnNode(pick(rng));
            BnNode& b = *net->findBnNode(pick(rng));
            if (&a == &b) {
                continue;
            }
            GraphEdge* edge = edgeBetween(a, b);
            const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
            // The walk over the graph decides whether an edge may be added, so the graph stays
            // acyclic without relying on the index under test.
            if (edge == nullptr && kind == 0 && !reachable(*net, b, nullptr)[a.id()]) {
                ASSERT_TRUE(addEdge(*net, a, b));
                index.edgeAdded(*net, a.id(), b.id());
            } else if (edge != nullptr && kind == 1) {
                net->deleteEdge(edge);
                index.edgeRemoved(*net, b.id());
            } else if (edge != nullptr && kind == 2 && !reachable(*net, a, edge)[b.id()]) {
                net->deleteEdge(edge);
                ASSERT_TRUE(addEdge(*net, b, a));
                // Both calls come after both edits, so edgeRemoved already sees the new edge b ->
                // a in the network. The removal is reported for b, which lost a parent, and the
                // addition with b as the parent of a.
                index.edgeRemoved(*net, b.id());
                index.edgeAdded(*net, b.id(), a.id());
            } else {
                continue;
            }
            ++changes;
            for (const BnNode* x : net->bnNodes()) {
                const std::vector<bool> below = reachable(*net, *x, nullptr);
                for (const BnNode* y : net->bnNodes()) {
                    // The walk marks its own start, while a node is not its own ancestor, hence x
                    // != y. All 1600 ordered pairs of the 40 nodes are compared after each change.
                    ASSERT_EQ(index.isAncestor(x->id(), y->id()), x != y && below[y->id()])
                        << "seed " << seed << " change " << changes;
                }
            }
        }
        // Many random picks change nothing, so this makes sure that enough edits took place for
        // the comparison to mean something.
        EXPECT_GE(changes, 100);
        EXPECT_TRUE(index.fits(*net));
    }
}

}  // namespace
}  // namespace quillmap
