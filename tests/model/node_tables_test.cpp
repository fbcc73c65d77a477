/*
 * Follows the probability and count tables of a node from their uniform start through family
 * changes, renaming, copying and dropping. The expert CPD holds the family layout, and the data
 * tables stay deferred until first use, when they are built from it. Calling get() or
 * dereferencing a deferred table builds it, whereas isDeferred() and built() merely look, so
 * checks on the deferred state must come before any such use. The fixture helpers rebuild the
 * affected node's tables after adding a node or an edge.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "network_fixture.h"

namespace quillmap {
namespace {

using testing::addTestEdge;
using testing::addTestNode;

TEST(NodeTables, NewNodeHasUniformCpdsAndUnitCounts) {
    BayesNet net;
    BnNode* node = addTestNode(net, "A");
    for (const Cpd* cpd : {node->tables.expertCpd.get(), node->tables.workingCpd.get(),
                           node->tables.estimateCpd.get(), node->tables.dataCpd.get()}) {
        ASSERT_NE(cpd, nullptr);
        ASSERT_EQ(cpd->cellCount(), 3u);
        for (double v : cpd->values()) {
            EXPECT_DOUBLE_EQ(v, 1.0 / 3.0);
        }
    }
    // Counts start at 1.0 per cell rather than zero, so three states without parents sum to 3.
    for (const FamilyTable* counts :
         {node->tables.expectedCounts.get(), node->tables.savedCounts.get(),
          node->tables.completeCounts.get()}) {
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->sum(), 3.0);
    }
    EXPECT_TRUE(node->hasExpertCpd());
    EXPECT_TRUE(node->hasDataTables());
}

TEST(NodeTables, AddingAParentResetsTheExpertCpdToTheNewSize) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A", "x,y");
    BnNode* c = addTestNode(net, "C");
    // Leaves a mark that the rebuild must wipe: had the old contents been kept, cell 0 would still
    // read 0.9.
    c->tables.expertCpd->set(0, 0.9);
    addTestEdge(net, a, c);
    // Three child states times two parent states make 6 cells. The value stays 1/3 because
    // normalising runs over the child's states for a given parent state, not over the whole table.
    ASSERT_EQ(c->tables.expertCpd->cellCount(), 6u);
    EXPECT_DOUBLE_EQ((*c->tables.expertCpd)[0], 1.0 / 3.0);
    EXPECT_EQ(c->familyList().size(), 2u);
    // Two orders are in play: the family list puts the parent first and the child last, while the
    // table has the child at position 0. An index from one cannot be used in the other.
    EXPECT_EQ(c->familyList()[0].id, a->id());
    EXPECT_EQ(c->tables.expertCpd->idAt(0), c->id());
}

TEST(NodeTables, FailedRebuildLeavesNoTables) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    a->states.clear();  // a free variable without states cannot be built
    // The node had valid tables from addTestNode, and a failed rebuild does not keep them. Callers
    // must check the result before they read a table.
    EXPECT_FALSE(a->rebuildTables());
    EXPECT_FALSE(a->hasExpertCpd());
    EXPECT_FALSE(a->hasDataTables());
    EXPECT_EQ(a->tables.completeCounts, nullptr);
}

TEST(NodeTables, DropAndCopyDataToExpert) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A", "x,y");
    BnNode* b = addTestNode(net, "B", "p,q");
    addTestEdge(net, a, b);
    for (std::uint64_t i = 0; i < 4; ++i) {
        // The values differ per cell, so a swapped cell would show. They do not sum to one for a
        // parent state either, so the exact comparison below also shows that the copy does not
        // normalise.
        b->tables.dataCpd->set(static_cast<std::int64_t>(i), 0.1 * static_cast<double>(i + 1));
    }
    ASSERT_TRUE(b->copyDataToExpert());
    for (std::uint64_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*b->tables.expertCpd)[i], (*b->tables.dataCpd)[i]);
    }
    b->dropDataTables();
    EXPECT_TRUE(b->hasExpertCpd());
    EXPECT_FALSE(b->hasDataTables());
    // A dropped table is gone rather than deferred, so the copy has no source and reports false
    // instead of building one.
    EXPECT_FALSE(b->copyDataToExpert());
    BnNode bare;
    EXPECT_FALSE(bare.copyDataToExpert());
}

TEST(NodeTables, RenameReachesEveryTable) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    BnNode* b = addTestNode(net, "B");
    addTestEdge(net, a, b);
    // Nothing has used the data tables of b yet. The get() calls in the list below build them
    // after the rename, and they must still show the new id. The casts give the list a single
    // element type.
    ASSERT_TRUE(b->renameVariableInTables(a->id(), 7));
    for (const Potential* table : {static_cast<const Potential*>(b->tables.expectedCounts.get()),
                                   static_cast<const Potential*>(b->tables.savedCounts.get()),
                                   static_cast<const Potential*>(b->tables.completeCounts.get()),
                                   static_cast<const Potential*>(b->tables.estimateCpd.get()),
                                   static_cast<const Potential*>(b->tables.dataCpd.get()),
                                   static_cast<const Potential*>(b->tables.expertCpd.get()),
                                   static_cast<const Potential*>(b->tables.workingCpd.get())}) {
        EXPECT_TRUE(table->inScope(7));
        EXPECT_FALSE(table->inScope(a->id()));
    }
    // An id found in no table is reported as false, but renaming an id to itself counts as
    // success.
    EXPECT_FALSE(b->renameVariableInTables(99, 100));
    EXPECT_TRUE(b->renameVariableInTables(5, 5));
}

// The data tables of a rebuilt node exist in memory only once used, and then hold what an
// immediate build would: the family layout of the expert CPD, 1/3 or 1.0 in every cell.
TEST(NodeTables, DataTablesAreBuiltAtFirstUseAsAFreshBuildWouldBe) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A", "x,y");
    BnNode* b = addTestNode(net, "B");
    BnNode* c = addTestNode(net, "C");
    addTestEdge(net, a, c);
    addTestEdge(net, b, c);
    NodeTables& t = c->tables;
    EXPECT_TRUE(t.workingCpd.isDeferred());
    EXPECT_EQ(t.completeCounts.built(), nullptr);
    // Deferred tables count as present, and asking does not build them.
    EXPECT_TRUE(c->hasDataTables());

    Cpd fresh;
    ASSERT_TRUE(fresh.buildFamilyWithEvidence(c->familyList(), c->variable(), {}));
    fresh.normalise();
    const Cpd& working = *t.workingCpd;
    // Three child states times 2 and 3 parent states give 18 cells, which is also the sum of the
    // counts below at 1.0 per cell.
    ASSERT_EQ(working.cellCount(), 18u);
    EXPECT_EQ(working.childStateCount(), 3u);
    for (std::uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(working.idAt(p), fresh.idAt(p));
    }
    for (std::uint64_t i = 0; i < 18; ++i) {
        EXPECT_EQ(working[i], fresh[i]);  // bit for bit
    }
    EXPECT_EQ(t.workingCpd.built(), &working);
    EXPECT_EQ(t.dataCpd.built(), nullptr);  // only what was used
    EXPECT_EQ(t.savedCounts->sum(), 18.0);

    // Renaming before first use: the deferred tables follow the expert CPD.
    ASSERT_TRUE(c->renameVariableInTables(a->id(), 9));
    // The working CPD was built above, so the rename had to change it directly. The expected
    // counts are first built by the next line and take id 9 from the expert CPD.
    EXPECT_TRUE(t.workingCpd->inScope(9));
    EXPECT_TRUE(t.expectedCounts->inScope(9));
    EXPECT_FALSE(t.expectedCounts->inScope(a->id()));
}

TEST(NodeTables, CopiesKeepDeferredTablesDeferredAndBuiltOnesBuilt) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    // Setting a cell builds this one table, which gives the source a mix of built and deferred
    // tables.
    a->tables.dataCpd->set(0, 0.5);
    BnNode copy;
    ASSERT_TRUE(copy.tables.copyFrom(a->tables));
    EXPECT_TRUE(copy.tables.workingCpd.isDeferred());
    ASSERT_NE(copy.tables.dataCpd.built(), nullptr);
    EXPECT_EQ((*copy.tables.dataCpd)[0], 0.5);
    // Different addresses show that the copy owns its own table, so a change to one node does not
    // reach the other.
    EXPECT_NE(copy.tables.dataCpd.built(), a->tables.dataCpd.built());
    EXPECT_DOUBLE_EQ((*copy.tables.workingCpd)[2], 1.0 / 3.0);
    EXPECT_FALSE(a->tables.workingCpd.built() != nullptr);  // the source stays unbuilt

    copy.dropDataTables();
    EXPECT_FALSE(copy.hasDataTables());
    // After a drop, get() returns null and does not build again, unlike for a deferred table.
    EXPECT_EQ(copy.tables.workingCpd.get(), nullptr);
}

// Threads that read one node (a shared base network) may race to the first use.
TEST(NodeTables, ConcurrentFirstUseBuildsOneTable) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    const BnNode& shared = *a;
    const Cpd* seen[4] = {};
    std::vector<std::thread> readers;
    // Each thread writes its own array element, so the slots need no lock. The captured reference
    // names the element itself and stays valid after the loop step ends; the joins make the
    // results visible here.
    for (const Cpd*& slot : seen) {
        readers.emplace_back([&shared, &slot] { slot = shared.tables.workingCpd.get(); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    // Had two threads each built a table, at least one slot would hold an address other than the
    // one finally kept.
    for (const Cpd* table : seen) {
        EXPECT_EQ(table, a->tables.workingCpd.built());
    }
}

}  // namespace
}  // namespace quillmap
