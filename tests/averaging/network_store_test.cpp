/*
 * Checks how a bounded heap of scored structures takes in, merges and drops entries, with the
 * lowest score on top. Tests either push entries straight into the heap, which skips the admission
 * rules, or go through addToStore and mergeIntoStore, which apply them. Those rules turn on a
 * running best score, a window of 5.0 below it, and kStoreLimit. The caller holds the best score:
 * addToStore raises it in place, while mergeIntoStore only reads it. With kPriorUnset selected the
 * window does not apply.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "averaging/network_store.h"
#include "learned_networks.h"

namespace quillmap {
namespace {

using testing::EdgeList;
using testing::storedNetwork;

// A structure no other one of the same number shares: the single edge number -> 0.
EdgeList distinct(std::uint32_t number) {
    return {{number, 0}};
}

// Fills a store with entries scoring best, best - step, best - 2 step, ...
void fill(NetworkStore& store, std::size_t count, double best, double step, double& bestScore) {
    // Numbers start at 1 and follow falling scores, so structure 1 is the best. A failed
    // ASSERT_TRUE leaves only this helper and not the calling test, so a caller that depends on a
    // full store has to check its size.
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(addToStore(store,
                               storedNetwork(distinct(static_cast<std::uint32_t>(i + 1)),
                                             best - step * static_cast<double>(i)),
                               bestScore, 0));
    }
}

std::vector<double> scoresOf(const NetworkStore& store) {
    std::vector<double> scores;
    for (const StoredNetwork* entry : storeAscending(store)) {
        scores.push_back(entry->score());
    }
    return scores;
}

TEST(NetworkStore, AscendingOrderLeavesTheStoreAndKeepsArrivalForEqualScores) {
    NetworkStore store;
    const double scores[] = {-7.0, -3.0, -5.0, -3.0, -9.0};
    for (std::uint32_t i = 0; i < 5; ++i) {
        // A direct push applies no window: -9.0 lies 6.0 below the best score, -3.0, and still
        // stays.
        store.push(storedNetwork(distinct(i + 1), scores[i]));
    }
    const std::vector<const StoredNetwork*> list = storeAscending(store);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(scoresOf(store), (std::vector<double>{-9.0, -7.0, -5.0, -3.0, -3.0}));
    EXPECT_TRUE(list[3]->hasEdge(2, 0));  // the first -3.0 in
    EXPECT_TRUE(list[4]->hasEdge(4, 0));
    EXPECT_EQ(store.size(), 5u);
    EXPECT_EQ(store.top()->score(), -9.0);
    // A second listing yields the same pointers in the same order, so listing neither moves nor
    // replaces the entries.
    EXPECT_EQ(storeAscending(store), list);
}

TEST(AddToStore, ARepeatedStructureRaisesTheStoredScoreButNeverLowersIt) {
    struct Case {
        double incoming;
        double kept;
    };
    // Stored at -12.0, an incoming -11.0 raises the entry, while -13.0 and -12.0 leave it. The
    // return value is false in all three cases: it tells whether a structure was added, not
    // whether a score changed. The edges come in another order the second time, so edge order must
    // not make a structure new.
    for (const Case c : {Case{-11.0, -11.0}, Case{-13.0, -12.0}, Case{-12.0, -12.0}}) {
        NetworkStore store;
        double best = -10.0;
        ASSERT_TRUE(addToStore(store, storedNetwork({{1, 2}, {2, 3}}, -12.0), best, 0));
        EXPECT_FALSE(addToStore(store, storedNetwork({{2, 3}, {1, 2}}, c.incoming), best, 0));
        ASSERT_EQ(store.size(), 1u) << c.incoming;
        EXPECT_EQ(store.top()->score(), c.kept) << c.incoming;
    }
}

TEST(AddToStore, ARaisedDuplicateMovesUpInTheOrder) {
    NetworkStore store;
    double best = -10.0;
    addToStore(store, storedNetwork(distinct(1), -12.0), best, 0);
    addToStore(store, storedNetwork(distinct(2), -11.0), best, 0);
    addToStore(store, storedNetwork(distinct(1), -10.5), best, 0);
    // Structure 1 went from -12.0 to -10.5 and passed structure 2. Raising a score in place
    // without restoring the heap order would leave the wrong entry on top, and the top is what
    // gets dropped first.
    EXPECT_EQ(scoresOf(store), (std::vector<double>{-11.0, -10.5}));
    EXPECT_TRUE(store.top()->hasEdge(2, 0));
}

TEST(AddToStore, WindowDependsOnTheSelectedPrior) {
    struct Case {
        PriorSetting selectedPrior;
        double score;
        bool taken;
    };
    // With the best at -100.0 the floor is -105.0, and a score exactly on it is still taken. Prior
    // 5 has the same window as prior 0; only kPriorUnset lifts it.
    const Case cases[] = {
        {0, -105.0, true},           {0, -105.5, false},          {5, -105.5, false},
        {kPriorUnset, -105.5, true}, {kPriorUnset, -1e300, true},
    };
    for (const Case& c : cases) {
        NetworkStore store;
        double best = -100.0;
        EXPECT_EQ(addToStore(store, storedNetwork(distinct(1), c.score), best, c.selectedPrior),
                  c.taken)
            << c.selectedPrior << " " << c.score;
        EXPECT_EQ(store.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(best, -100.0);
    }
}

TEST(AddToStore, AFullStoreRejectsScoresBelowItsLowestEvenWithinTheWindow) {
    NetworkStore store;
    double best = kUnsetScore;
    fill(store, kStoreLimit, -100.0, 0.001, best);  // lowest -100.999
    ASSERT_EQ(store.size(), kStoreLimit);
    // -101.0 is well above the window's floor of -105.0, so only the full store can be the reason
    // for turning it away.
    EXPECT_FALSE(addToStore(store, storedNetwork(distinct(5000), -101.0), best, 0));
    EXPECT_EQ(store.size(), kStoreLimit);
    // One above the lowest is taken and displaces the lowest: the store stays bounded.
    EXPECT_TRUE(addToStore(store, storedNetwork(distinct(5001), -100.5), best, 0));
    EXPECT_EQ(store.size(), kStoreLimit);
    EXPECT_GT(store.top()->score(), -100.999);
}

TEST(Store, StaysBoundedWhenEverythingLiesWithinTheWindow) {
    NetworkStore store;
    double best = kUnsetScore;
    // The scores cycle between -100.0 and -100.996, so none leaves the window and many are equal.
    // Only the size limit can hold the store down here.
    for (std::uint32_t i = 0; i < 3 * kStoreLimit; ++i) {
        addToStore(store, storedNetwork(distinct(i + 1), -100.0 - 0.001 * (i % 997)), best, 0);
    }
    EXPECT_EQ(store.size(), kStoreLimit);
    NetworkStore incoming;
    for (std::uint32_t i = 0; i < 1100; ++i) {
        incoming.push(storedNetwork(distinct(10000 + i), -99.0 - 0.001 * i));
    }
    // The lowest 100 of the 1100 incoming scores and all the old entries, which reach -100.0 at
    // best, have to give way. The lowest survivor is then -99.0 - 0.999 = -99.999; the 1e-9 in the
    // check below allows for rounding.
    mergeIntoStore(incoming, store, -99.0, 0);
    EXPECT_EQ(store.size(), kStoreLimit);
    EXPECT_GE(store.top()->score(), -99.0 - 0.001 * 999 - 1e-9);  // the best 1000 of them
}

TEST(AddToStore, ANewBestPrunesWhatFallsOutOfTheWindowUnlessPriorsAreMixed) {
    for (const PriorSetting selected : {PriorSetting{0}, kPriorUnset}) {
        NetworkStore store;
        double best = kUnsetScore;
        for (std::uint32_t i = 0; i < 6; ++i) {
            // The last of these scores is -105.0, exactly on the floor below -100.0, so all six
            // are in before the new best arrives.
            addToStore(store, storedNetwork(distinct(i + 1), -100.0 - i), best, selected);
        }
        ASSERT_EQ(store.size(), 6u);
        EXPECT_TRUE(addToStore(store, storedNetwork(distinct(99), -97.5), best, selected));
        EXPECT_EQ(best, -97.5);
        // The new best of -97.5 moves the floor to -102.5, which drops -103.0, -104.0 and -105.0.
        // With mixed priors the best still rises but nothing is pruned.
        const std::vector<double> expected =
            selected == kPriorUnset
                ? std::vector<double>{-105.0, -104.0, -103.0, -102.0, -101.0, -100.0, -97.5}
                : std::vector<double>{-102.0, -101.0, -100.0, -97.5};
        EXPECT_EQ(scoresOf(store), expected) << selected;
    }
}

TEST(AddToStore, AFullStoreDropsItsLowestOnceWhenItFallsOutOfTheWindow) {
    // Priors mixed, so nothing is pruned by the window on the way in; only the final check of an
    // addition (always 5.0) removes one entry.
    NetworkStore store;
    double best = -100.0;
    for (std::uint32_t i = 0; i < kStoreLimit; ++i) {
        // Two entries share the lowest score so that one removal can be told from several:
        // dropping both would leave 999 entries and -150.0 on top.
        store.push(storedNetwork(distinct(i + 1), i < 2 ? -200.0 : -100.0));
    }
    EXPECT_TRUE(addToStore(store, storedNetwork(distinct(5000), -150.0), best, kPriorUnset));
    EXPECT_EQ(store.size(), kStoreLimit);
    EXPECT_EQ(store.top()->score(), -200.0);
}

TEST(SetStorePrior, MixedPriorsUnsetEveryScoreAndLiftTheWindow) {
    NetworkStore store;
    double best = kUnsetScore;
    fill(store, 3, -100.0, 1.0, best);
    setStorePrior(kPriorUnset, store);
    for (const StoredNetwork* entry : storeAscending(store)) {
        EXPECT_EQ(entry->score(), -DBL_MAX);
        EXPECT_NE(entry->scoreFor(0), kUnsetScore);  // the score list stays
    }
    // fill raised best to -100.0; it starts again from unset because the entries no longer carry
    // comparable scores.
    best = kUnsetScore;
    EXPECT_TRUE(
        addToStore(store, storedNetwork(distinct(9), -1.0, kPriorUnset), best, kPriorUnset));
    EXPECT_EQ(store.size(), 4u);

    setStorePrior(0, store);  // the scores under 0 come back
    // Structure 9 holds no score under prior 0, so it reads as unset and sorts below the three
    // that do.
    EXPECT_EQ(scoresOf(store), (std::vector<double>{kUnsetScore, -102.0, -101.0, -100.0}));
}

TEST(MergeIntoStore, NewStructuresJoinRepeatsRaiseAndTheRestStaysIncoming) {
    NetworkStore store;
    store.push(storedNetwork(distinct(1), -100.0));
    store.push(storedNetwork(distinct(2), -103.0));
    NetworkStore incoming;
    incoming.push(storedNetwork(distinct(2), -101.0));  // repeat, higher
    incoming.push(storedNetwork(distinct(1), -102.0));  // repeat, lower
    incoming.push(storedNetwork(distinct(3), -104.0));  // new
    incoming.push(storedNetwork(distinct(4), -106.0));  // below the window
    incoming.push(storedNetwork(distinct(5), -104.5));  // new

    // The floor is -105.0. Structures 5 and 3 move over, structure 2 is raised from -103.0 to
    // -101.0, and structure 1 keeps -100.0. Repeats stay in the incoming heap whether or not they
    // raised a score, as does the -106.0 entry.
    mergeIntoStore(incoming, store, -100.0, 0);

    EXPECT_EQ(scoresOf(store), (std::vector<double>{-104.5, -104.0, -101.0, -100.0}));
    EXPECT_EQ(scoresOf(incoming), (std::vector<double>{-106.0, -102.0, -101.0}));
}

TEST(MergeIntoStore, MixedPriorsTakeEverythingNew) {
    NetworkStore store;
    store.push(storedNetwork(distinct(1), -1.0, kPriorUnset));
    NetworkStore incoming;
    incoming.push(storedNetwork(distinct(2), -1.0, kPriorUnset));
    incoming.push(storedNetwork(distinct(1), -1.0, kPriorUnset));
    // Both best score and prior are unset, so only the repeat of structure 1 is held back.
    mergeIntoStore(incoming, store, kUnsetScore, kPriorUnset);
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(incoming.size(), 1u);
}

TEST(MergeIntoStore, TrimsOnlyPastTheLimitAndOnlyBelowTheWindow) {
    struct Case {
        std::size_t stored;
        std::size_t added;
        std::size_t expected;
    };
    // Half the entries lie below the window; only a merged store past the limit drops them.
    for (const Case c : {Case{600, 400, 1000}, Case{600, 401, 701}, Case{1000, 0, 1000}}) {
        NetworkStore store;
        NetworkStore incoming;
        std::uint32_t number = 1;
        for (std::size_t i = 0; i < c.stored; ++i, ++number) {
            store.push(storedNetwork(distinct(number), i % 2 == 0 ? -100.0 : -110.0));
        }
        for (std::size_t i = 0; i < c.added; ++i, ++number) {
            incoming.push(storedNetwork(distinct(number), -101.0));
        }
        incoming.push(storedNetwork(distinct(1), -100.0));  // a repeat, so merging happens
        mergeIntoStore(incoming, store, -100.0, 0);
        EXPECT_EQ(store.size(), c.expected) << c.stored << "+" << c.added;
    }
}

TEST(MergeIntoStore, NothingHappensForAnEmptyIncomingHeap) {
    NetworkStore store;
    for (std::uint32_t i = 0; i < kStoreLimit + 5; ++i) {
        // These entries break both rules, five too many and far below the floor of -105.0, so any
        // trimming would show in the size.
        store.push(storedNetwork(distinct(i + 1), -200.0));
    }
    NetworkStore incoming;
    mergeIntoStore(incoming, store, -100.0, 0);
    EXPECT_EQ(store.size(), kStoreLimit + 5);
}

}  // namespace
}  // namespace quillmap
