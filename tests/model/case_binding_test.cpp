/*
 * Checks how data values become state codes per case and how these are counted. giveData puts a
 * data set into the network, buildCases or bindNode turns its rows into columns of the case table,
 * and countComplete adds up a family's cases from there. Cluster nodes take their codes from a
 * mean profile through bindClusterNode and fix the number of cases that later data must match. A
 * code is the state's position from 1, negative if the value was set by intervention, and 0 if it
 * is missing.
 */
#include <gtest/gtest.h>

#include "common/user_error.h"
#include "data_fixture.h"
#include "model/case_binding.h"
#include "network_fixture.h"

namespace quillmap {
namespace {

using testing::addTestEdge;
using testing::addTestNode;
using testing::codesOf;
using testing::giveData;
using testing::kNoValue;
using testing::makeCluster;
using testing::RecordingPrompter;

// The discretizer is made again after the change of type, so that it maps the state names
// themselves; "lo,hi" gives lo code 1 and hi code 2.
BnNode* addStringNode(BayesNet& net, const std::string& name, std::string_view states) {
    BnNode* node = addTestNode(net, name, states);
    setDataType(*node, DataType::kString);
    EXPECT_TRUE(createDiscretizer(*node));
    return node;
}

TEST(BuildCases, EntersEveryNodeFromItsRow) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    BnNode* s = addStringNode(net, "S", "lo,hi");
    BnNode* z = addTestNode(net, "Z");
    // A trailing * marks an intervention and an empty field a missing value. With limits -1 and 1,
    // A's row -2, 0, 2*, empty becomes 1, 2, -3, 0. The row "s" belongs to node S although the
    // case differs.
    giveData(net, "node\te1\te2\te3\te4\nA\t-2\t0\t2*\t\ns\tlo\thi*\t\tlo\n");
    RecordingPrompter prompter;
    ASSERT_TRUE(buildCases(net, prompter));
    ASSERT_NE(net.caseTable, nullptr);
    EXPECT_EQ(net.caseTable->caseCount(), 4u);
    EXPECT_EQ(codesOf(net, *a), (std::vector<StateCode>{1, 2, -3, 0}));
    EXPECT_EQ(codesOf(net, *s), (std::vector<StateCode>{1, -2, 0, 1}));
    // No row carries Z's name: Z is missing everywhere, and that is no failure.
    EXPECT_TRUE(net.caseTable->hasEntry(z->id()));
    EXPECT_EQ(codesOf(net, *z), (std::vector<StateCode>{0, 0, 0, 0}));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(BuildCases, RefusesWorkingCopiesAndUnloadedData) {
    BayesNet net;
    addTestNode(net, "A");
    RecordingPrompter prompter;
    EXPECT_FALSE(buildCases(net, prompter));  // no data loaded
    giveData(net, "node\te1\nA\t0\n");
    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    // The copy sees the loaded data set, but only the owner may build cases. The refusal must not
    // leave a table in the source either.
    EXPECT_FALSE(buildCases(copy, prompter));
    EXPECT_EQ(net.caseTable, nullptr);
}

TEST(BuildCases, ValueThatDoesNotDiscretizeUnbindsTheData) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    BnNode* gene = addTestNode(net, "GENE1");
    net.setPrior(0);
    // This files -4.0 under prior 0, so that the end of the test can tell the current score, which
    // is dropped, from the cached one, which stays.
    net.setScore(-4.0);
    giveData(net, "node\te1\te2\nA\t0\t1\nGENE1\t0.5\tabc\n");
    RecordingPrompter prompter;
    try {
        buildCases(net, prompter);
        FAIL() << "no failure";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(),
                     "New Data can not be loaded because GENE1 : data entry can not be "
                     "discritized");
    }
    EXPECT_EQ(net.dataState, DataState::NoData);
    EXPECT_EQ(net.dataSet, nullptr);
    // A's own row is fine, yet its entry has to go as well: a failed load leaves neither node
    // bound, and the count of cases returns to 0.
    EXPECT_FALSE(net.caseTable->hasEntry(a->id()));
    EXPECT_FALSE(net.caseTable->hasEntry(gene->id()));
    EXPECT_EQ(net.caseTable->caseCount(), 0u);
    // The expert CPD does not come from data and outlives the failure, while the tables derived
    // from data are dropped.
    EXPECT_TRUE(a->hasExpertCpd());
    EXPECT_FALSE(a->hasDataTables());
    EXPECT_FALSE(isScoreSet(net.currentScore));
    EXPECT_EQ(net.scoreCache.find(0), -4.0);
}

TEST(BuildCases, ClusterCasesOfAnotherExperimentCountRefuseTheData) {
    BayesNet net;
    BnNode* cluster = addTestNode(net, "CLUSTER0");
    BnNode* a = addTestNode(net, "A");
    makeCluster(net, *cluster, std::vector<double>(10, 0.0));
    // Binding a cluster needs no loaded data: it creates the case table itself, with one case per
    // profile value, here ten.
    bindClusterNode(net, *cluster);
    ASSERT_EQ(net.caseTable->caseCount(), 10u);

    giveData(net, "node\te1\te2\te3\te4\te5\te6\te7\te8\nA\t0\t0\t0\t0\t0\t0\t0\t0\n");
    RecordingPrompter prompter;
    // Eight experiments meet ten existing cases. This is reported by a message and a false result,
    // not by an exception, and the cluster's cases remain.
    EXPECT_FALSE(buildCases(net, prompter));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].severity, Severity::Plain);
    EXPECT_EQ(prompter.messages[0].text,
              "The external data has a different number of experiments comparing to the "
              "current data.\nTherefore the new data will not be loaded into the program.");
    EXPECT_FALSE(net.caseTable->hasEntry(a->id()));
    EXPECT_EQ(codesOf(net, *cluster), std::vector<StateCode>(10, 2));
}

TEST(BuildCases, ClusterCasesOfTheSameCountAreKept) {
    BayesNet net;
    BnNode* cluster = addTestNode(net, "CLUSTER0");
    BnNode* a = addTestNode(net, "A");
    makeCluster(net, *cluster, {-3.0, 3.0});
    bindClusterNode(net, *cluster);
    // A data row named like the cluster does not replace the cluster's profile.
    giveData(net, "node\te1\te2\nA\t-5\t5\nCLUSTER0\t0\t0\n");
    RecordingPrompter prompter;
    ASSERT_TRUE(buildCases(net, prompter));
    // The profile -3, 3 gives codes 1 and 3. Had the row of zeros been used, both codes would be
    // 2.
    EXPECT_EQ(codesOf(net, *cluster), (std::vector<StateCode>{1, 3}));
    EXPECT_EQ(codesOf(net, *a), (std::vector<StateCode>{1, 3}));
}

TEST(BindNode, FailureLeavesNoEntryBehind) {
    BayesNet net;
    BnNode* s = addStringNode(net, "S", "lo,hi");
    giveData(net, "node\te1\te2\nS\tlo\thi\n");
    RecordingPrompter prompter;
    ASSERT_TRUE(buildCases(net, prompter));
    ASSERT_TRUE(net.caseTable->hasEntry(s->id()));

    // New states that the data do not use: the old entry goes too.
    setStatesText(*s, "x,y");
    ASSERT_TRUE(createDiscretizer(*s));
    // The inner handler checks the text and throws again, since EXPECT_THROW must see the
    // exception itself. The text lacks the "New Data can not be loaded" opening that buildCases
    // puts before it.
    EXPECT_THROW(
        {
            try {
                bindNode(*net.caseTable, net, *s);
            } catch (const UserError& error) {
                EXPECT_STREQ(error.what(), "S : data entry can not be discritized");
                throw;
            }
        },
        UserError);
    EXPECT_FALSE(net.caseTable->hasEntry(s->id()));
}

TEST(BindNode, NodeWithMoreStatesThanCodesHoldIsRefused) {
    BayesNet net;
    BnNode* wide = addStringNode(net, "WIDE", "s1");
    giveData(net, "node\te1\nWIDE\ts1\n");
    RecordingPrompter prompter;
    // One state is few enough to bind, which gives the node an entry for the later refusal to
    // preserve.
    ASSERT_TRUE(buildCases(net, prompter));
    wide->states.clear();
    // The bound is inclusive, so the loop makes kMaxStates + 1 states, one more than a code may
    // number.
    for (std::uint32_t i = 0; i <= CaseTable::kMaxStates; ++i) {
        wide->states.push_back("s" + std::to_string(i));
    }
    setDataType(*wide, DataType::kString);
    ASSERT_TRUE(createDiscretizer(*wide));
    try {
        bindNode(*net.caseTable, net, *wide);
        FAIL() << "no failure";
    } catch (const UserError& error) {
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the node's name.
        EXPECT_EQ(std::string(error.what()).rfind("WIDE : ", 0), 0u) << error.what();
    }
    // The entry bound before stays as it was.
    EXPECT_EQ(net.caseTable->value(0, wide->id()), 1);
}

TEST(BindNode, ClusterNodesAndUnloadedData) {
    BayesNet net;
    BnNode* cluster = addTestNode(net, "C");
    BnNode* a = addTestNode(net, "A");
    makeCluster(net, *cluster, {0.0});
    CaseTable cases;
    cases.createCases(1);
    // A cluster node is turned down because its codes come from the profile, not from data rows.
    // Having no data at all, as on the next line, counts as success.
    EXPECT_FALSE(bindNode(cases, net, *cluster));
    EXPECT_TRUE(bindNode(cases, net, *a));  // no data loaded: nothing to enter
    EXPECT_FALSE(cases.hasEntry(a->id()));
}

TEST(BindNodeData, NeedsACaseTableAndTheOwner) {
    BayesNet net;
    BnNode* a = addTestNode(net, "A");
    // Without a case table there is nothing to bring up to date: the call succeeds and does not
    // create one.
    EXPECT_TRUE(bindNodeData(net, *a));
    EXPECT_EQ(net.caseTable, nullptr);

    giveData(net, "node\te1\nA\t5\n");
    RecordingPrompter prompter;
    ASSERT_TRUE(buildCases(net, prompter));
    BayesNet copy;
    ASSERT_TRUE(copy.workingCopy(net));
    // The copy shares the owner's case table, so binding through the copy would change the owner's
    // cases; hence the refusal.
    EXPECT_FALSE(bindNodeData(copy, *copy.findBnNode(a->id())));
    EXPECT_TRUE(bindNodeData(net, *a));
    EXPECT_EQ(net.caseTable->value(0, a->id()), 3);
}

TEST(BindClusterNode, DiscretizesProfilesAtFullPrecision) {
    BayesNet net;
    BnNode* cluster = addTestNode(net, "CLUSTER0");
    BnNode* other = addTestNode(net, "A");
    // Six significant digits would round the two values next to the limits onto them.
    makeCluster(net, *cluster,
                {1.0, -1.0, -1.5, 0.9999999999999999, -1.0000000000000002, kNoValue});
    // For a cluster node too, bindNodeData only refreshes an existing table; creating the first
    // one is left to bindClusterNode.
    bindNodeData(net, *cluster);  // no case table yet: nothing happens
    EXPECT_EQ(net.caseTable, nullptr);

    bindClusterNode(net, *cluster);
    ASSERT_NE(net.caseTable, nullptr);
    // A value equal to a limit belongs to the state above it: 1.0 gives 3 and -1.0 gives 2. The
    // neighbours just below them, 0.9999999999999999 and -1.0000000000000002, give 2 and 1, and
    // the absent value gives 0.
    EXPECT_EQ(codesOf(net, *cluster), (std::vector<StateCode>{3, 2, 1, 2, 1, 0}));
    bindClusterNode(net, *other);  // not a cluster node
    EXPECT_FALSE(net.caseTable->hasEntry(other->id()));
}

TEST(BindClusterNode, CasesOfAnotherCountStayUntouched) {
    BayesNet net;
    BnNode* cluster = addTestNode(net, "CLUSTER0");
    makeCluster(net, *cluster, {2.0, 2.0, 2.0});
    net.caseTable = std::make_shared<CaseTable>();
    net.caseTable->createCases(2);
    // Three profile values do not fit two cases. The binding is dropped without resizing the
    // table, which other nodes' columns depend on.
    bindClusterNode(net, *cluster);
    EXPECT_FALSE(net.caseTable->hasEntry(cluster->id()));
    EXPECT_EQ(net.caseTable->caseCount(), 2u);
}

TEST(ClearCases, KeepsClusterEntriesOnlyWhenThereAreClusters) {
    BayesNet net;
    BnNode* cluster = addTestNode(net, "CLUSTER0");
    BnNode* a = addTestNode(net, "A");
    CaseTable cases;
    cases.createCases(2);
    cases.setValue(0, cluster->id(), 1);
    cases.setValue(0, a->id(), 1);
    cases.setValue(1, 9, 1);  // an id no node has
    // With no clusters, nothing has a claim on the cases, so even their number goes back to 0.
    clearCases(cases, net);
    EXPECT_EQ(cases.caseCount(), 0u);
    EXPECT_TRUE(cases.boundIds().empty());

    makeCluster(net, *cluster, {0.0, 0.0});
    cases.createCases(2);
    cases.setValue(0, cluster->id(), 1);
    cases.setValue(0, a->id(), 1);
    cases.setValue(1, 9, 1);
    // With a cluster, the two cases stay because its profile is bound to them. Both A's column and
    // that of the unknown id 9 are removed.
    clearCases(cases, net);
    EXPECT_EQ(cases.caseCount(), 2u);
    EXPECT_EQ(cases.boundIds(), std::vector<ElementId>{cluster->id()});
}

// Parent P and child C, three states each; C's complete counts are indexed P * 3 + C.
class CountComplete : public ::testing::Test {
  protected:
    void SetUp() override {
        parent = addTestNode(net, "P");
        child = addTestNode(net, "C");
        addTestEdge(net, parent, child);
        net.caseTable = std::make_shared<CaseTable>();
    }

    // Each pair holds the parent's code first, then the child's. The table is cleared first so
    // that no column of an earlier set remains.
    void setCases(const std::vector<std::pair<StateCode, StateCode>>& parentAndChild) {
        net.caseTable->clear();
        net.caseTable->createCases(parentAndChild.size());
        for (std::size_t c = 0; c < parentAndChild.size(); ++c) {
            net.caseTable->setValue(c, parent->id(), parentAndChild[c].first);
            net.caseTable->setValue(c, child->id(), parentAndChild[c].second);
        }
    }

    std::vector<double> counts() const {
        const auto values = child->tables.completeCounts->values();
        return {values.begin(), values.end()};
    }

    BayesNet net;
    BnNode* parent = nullptr;
    BnNode* child = nullptr;
};

TEST_F(CountComplete, CountsOnlyFullyObservedFamilies) {
    setCases({
        {1, 1},   // counted at (0, 0)
        {3, 2},   // counted at (2, 1)
        {3, 2},   // again
        {0, 2},   // parent missing: skipped
        {2, 0},   // child missing: skipped
        {2, -3},  // child intervened: skipped
        {-2, 3},  // parent intervened: counted at its set state (1, 2)
        {4, 1},   // a code beyond the parent's states: skipped
    });
    // A child set by intervention says nothing about its dependence on the parent, so the case is
    // skipped. A parent set by intervention still has a known state: -2 is state 2, index 1, and
    // with child code 3 the case lands in cell 1 * 3 + 2 = 5. Four of the eight cases are counted.
    ASSERT_TRUE(countComplete(net, *child));
    std::vector<double> expected(9, 0.0);
    expected[0 * 3 + 0] = 1.0;
    expected[2 * 3 + 1] = 2.0;
    expected[1 * 3 + 2] = 1.0;
    EXPECT_EQ(counts(), expected);
}

TEST_F(CountComplete, FamilyMemberWithoutDataCompletesNoCase) {
    setCases({{1, 1}, {2, 2}});
    // Removing the column leaves the two cases in place, but the parent now reads as missing in
    // both. Counting still succeeds, with nine zeros.
    net.caseTable->removeNode(parent->id());
    ASSERT_TRUE(countComplete(net, *child));
    EXPECT_EQ(counts(), std::vector<double>(9, 0.0));
}

TEST_F(CountComplete, NeedsCasesAndTables) {
    net.caseTable.reset();
    EXPECT_FALSE(countComplete(net, *child));
    net.caseTable = std::make_shared<CaseTable>();
    // Cases exist by now, so the second refusal is due to the child's tables alone.
    child->tables.reset();
    EXPECT_FALSE(countComplete(net, *child));
}

}  // namespace
}  // namespace quillmap
