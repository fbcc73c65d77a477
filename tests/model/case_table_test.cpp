/*
 * Takes one table from empty through filling, queries and removal of a column to clearing.
 */
#include <gtest/gtest.h>

#include "model/case_table.h"

namespace quillmap {
namespace {

TEST(CaseTable, ColumnsPerNodeAndQueries) {
    CaseTable cases;
    // With no cases there is none that is not intervened, so the answer is true.
    EXPECT_TRUE(cases.allIntervened(3));
    EXPECT_FALSE(cases.removeNode(0));
    cases.createCases(3);
    EXPECT_EQ(cases.caseCount(), 3u);
    EXPECT_FALSE(cases.hasEntry(2));
    cases.setValue(0, 2, 1);
    cases.setValue(1, 2, -2);
    cases.setValue(2, 2, 3);
    EXPECT_TRUE(cases.hasEntry(2));
    EXPECT_EQ(cases.value(1, 2), -2);
    // A node without a column reads as 0, the code for missing.
    EXPECT_EQ(cases.value(1, 5), 0);
    EXPECT_FALSE(cases.hasMissing(2));
    EXPECT_FALSE(cases.allIntervened(2));
    // Cases 0 and 2 of node 4 are never set and stay missing.
    cases.setValue(1, 4, -1);
    EXPECT_TRUE(cases.hasMissing(4));
    EXPECT_EQ(cases.boundIds(), (std::vector<ElementId>{2, 4}));
    EXPECT_TRUE(cases.removeNode(2));
    EXPECT_FALSE(cases.hasEntry(2));
    EXPECT_TRUE(cases.column(2).empty());
    cases.clear();
    EXPECT_EQ(cases.caseCount(), 0u);
    EXPECT_TRUE(cases.boundIds().empty());
}

}  // namespace
}  // namespace quillmap
