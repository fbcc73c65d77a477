/*
 * Pins down how the tables order, index and transform their cells, using small tables filled with
 * known numbers. encodeAssignment and decodeIndex are checked against each other on fixed indices,
 * and the restriction test then relies on them to match cells between tables of different layout.
 * Refused operations are checked for their return value and, in several tests, for what they leave
 * in the table.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/token_reader.h"
#include "tables/cpd.h"

namespace quillmap {
namespace {

// Each holds an id and a state count. States count from 0, so kB has states 0 to 2.
const Variable kA{1, 2};
const Variable kB{2, 3};
const Variable kC{3, 3};

Assignment assign(std::initializer_list<std::pair<VariableId, std::uint32_t>> entries) {
    Assignment a;
    for (const auto& [id, state] : entries) {
        a.set(id, state);
    }
    return a;
}

TEST(Potential, FamilyLayoutPutsTheChildFastestAndTheFirstParentSlowest) {
    FamilyTable table;
    const Variable family[] = {kA, kB, kC};
    ASSERT_TRUE(table.buildFamily(family, kC));
    EXPECT_EQ(table.cellCount(), 18u);
    EXPECT_EQ(table.fullCellCount(), 18u);
    EXPECT_EQ(table.childStateCount(), 3u);
    EXPECT_EQ(table.idAt(0), kC.id);
    EXPECT_EQ(table.idAt(2), kA.id);
    // C has stride 1, B stride 3 and A stride 3 * 3 = 9, so A=1, B=2, C=0 lands at 1 * 9 + 2 * 3 +
    // 0 = 15.
    EXPECT_EQ(table.encodeAssignment(assign({{1, 1}, {2, 2}, {3, 0}})), 15);
    Assignment decoded;
    table.decodeIndex(15, decoded);
    EXPECT_EQ(decoded, assign({{1, 1}, {2, 2}, {3, 0}}));
    for (double v : table.values()) {
        EXPECT_EQ(v, 1.0);
    }
}

TEST(Potential, RootFamilyIsOneBlockOfChildStates) {
    Cpd cpd;
    const Variable family[] = {kC};
    // Without parents there is a single block, so normalising its equal cells gives 1/3 each.
    ASSERT_TRUE(cpd.buildFamilyWithEvidence(family, kC, {}));
    cpd.normalise();
    ASSERT_EQ(cpd.cellCount(), 3u);
    for (double v : cpd.values()) {
        EXPECT_DOUBLE_EQ(v, 1.0 / 3.0);
    }
}

TEST(Potential, FamilyBuildChecksTheChildAgainstTheList) {
    FamilyTable table;
    const Variable family[] = {kA};
    // The child and the list must agree: a child outside the list is refused, and so is a
    // non-empty list without a child. With neither, the table is a single cell with no child
    // states.
    EXPECT_FALSE(table.buildFamily({}, kA));
    EXPECT_FALSE(table.buildFamily(family, std::nullopt));
    EXPECT_TRUE(table.buildFamily({}, std::nullopt));
    EXPECT_EQ(table.childStateCount(), 0u);
    EXPECT_EQ(table.cellCount(), 1u);
    // Observing the child leaves it one state to span, so its block shrinks from two cells to one.
    ASSERT_TRUE(table.buildFamilyWithEvidence(family, kA, assign({{1, 1}})));
    EXPECT_EQ(table.childStateCount(), 1u);
}

TEST(Potential, EvidenceSpansNoCells) {
    Potential table;
    const Variable all[] = {kA, kB, kC};
    ASSERT_TRUE(table.build(all, assign({{1, 0}, {2, 1}, {3, 2}})));
    EXPECT_EQ(table.cellCount(), 1u);
    EXPECT_EQ(table.fullCellCount(), 18u);
    EXPECT_EQ(table.scope(), (std::vector<VariableId>{1, 2, 3}));
    EXPECT_TRUE(table.freeVars().empty());

    Potential partial;
    // With B observed, only A and C span cells, 2 * 3 = 6. Index 5 is A=1, C=2 (1 * 3 + 2), and
    // decoding also fills in the observed B=1.
    ASSERT_TRUE(partial.build(all, assign({{2, 1}})));
    EXPECT_EQ(partial.cellCount(), 6u);
    Assignment decoded;
    partial.decodeIndex(5, decoded);
    EXPECT_EQ(decoded, assign({{1, 1}, {2, 1}, {3, 2}}));
    EXPECT_EQ(partial.encodeAssignment(assign({{1, 1}, {2, 1}, {3, 2}})), 5);
    // An observed variable still has to be present and agree with the evidence: B=0 contradicts it
    // and a missing B is incomplete, so both give -1.
    EXPECT_EQ(partial.encodeAssignment(assign({{1, 1}, {2, 0}, {3, 2}})), -1);
    EXPECT_EQ(partial.encodeAssignment(assign({{1, 1}, {3, 2}})), -1);
}

TEST(Potential, EncodeRejectsIncompleteAssignmentsAndIgnoresExtraEntries) {
    Potential table;
    const Variable ab[] = {kA, kB};
    ASSERT_TRUE(table.build(ab));
    EXPECT_EQ(table.encodeAssignment(assign({{1, 1}})), -1);
    EXPECT_EQ(table.encodeAssignment(assign({{1, 1}, {2, 3}})), -1);  // state out of range
    EXPECT_EQ(table.encodeAssignment(assign({{1, 1}, {2, 2}, {9, 4}})), 5);
    double value = 0;
    // The -1 of a failed encode can be passed straight to get, which refuses it just as it refuses
    // 6, one past the last of the 2 * 3 cells.
    EXPECT_FALSE(table.get(-1, value));
    EXPECT_FALSE(table.get(6, value));
    EXPECT_FALSE(table.set(6, 2.0));
    EXPECT_TRUE(table.set(5, 2.0));
    EXPECT_TRUE(table.get(5, value));
    EXPECT_EQ(value, 2.0);
}

TEST(Potential, RefusesTablesThatCannotBeIndexedWithoutAllocating) {
    Potential table;
    // Two variables of 65536 states would need 65536 * 65536 = 2^32 cells.
    const Variable huge[] = {{1, 65536}, {2, 65536}};
    EXPECT_FALSE(table.build(huge));
    const Variable noStates[] = {{1, 0}, {2, 3}};
    EXPECT_FALSE(table.build(noStates));
    const Variable repeated[] = {{1, 2}, {1, 2}};
    EXPECT_FALSE(table.build(repeated));
    // After the refused builds the table holds no cells at all, not even the single cell of an
    // empty scope.
    EXPECT_EQ(table.cellCount(), 0u);
    EXPECT_EQ(table.sum(), 0.0);
    // An observed variable spans no cells, so it does not count against the limit.
    EXPECT_TRUE(table.build(huge, assign({{1, 7}})));
    EXPECT_EQ(table.cellCount(), 65536u);
    // The full count still includes the observed variable, so it reaches 2^32 and needs 64 bits
    // even though only 65536 cells are stored.
    EXPECT_EQ(table.fullCellCount(), 65536ull * 65536ull);
}

TEST(Cpd, NormaliseScalesBlocksAndZeroesEmptyOnes) {
    Cpd cpd;
    const Variable family[] = {kA, {5, 2}};
    ASSERT_TRUE(cpd.buildFamily(family, Variable{5, 2}));
    // Two blocks of two child states, one per state of A: 2 and 6 become 2/8 and 6/8, while the
    // block summing to 0 has nothing to divide by and stays 0.
    cpd.set(0, 2.0);
    cpd.set(1, 6.0);
    cpd.set(2, 0.0);
    cpd.set(3, 0.0);
    cpd.normalise();
    EXPECT_DOUBLE_EQ(cpd[0], 0.25);
    EXPECT_DOUBLE_EQ(cpd[1], 0.75);
    EXPECT_EQ(cpd[2], 0.0);
    EXPECT_EQ(cpd[3], 0.0);
}

TEST(Cpd, RandomiseGivesDistributions) {
    Cpd cpd;
    const Variable family[] = {kA, kC};
    ASSERT_TRUE(cpd.buildFamily(family, kC));
    cpd.randomise();
    // The step of 3 is the state count of kC, so each pass checks one block, the distribution for
    // one state of kA.
    for (std::uint64_t start = 0; start < cpd.cellCount(); start += 3) {
        EXPECT_NEAR(cpd[start] + cpd[start + 1] + cpd[start + 2], 1.0, 1e-12);
        EXPECT_GT(cpd[start], 0.0);
    }
}

TEST(Potential, RenameKeepsPositionsAndRefusesClashes) {
    Potential table;
    const Variable family[] = {kA, kB, kC};
    ASSERT_TRUE(table.build(family));
    EXPECT_FALSE(table.renameVariable(9, 10));  // not in scope
    EXPECT_FALSE(table.renameVariable(1, 2));   // already in scope
    ASSERT_TRUE(table.renameVariable(3, 7));
    // Variable 3 was last in the list and so at position 0. Its new id takes over that position,
    // leaving the cell layout unchanged.
    EXPECT_EQ(table.idAt(0), 7u);
    EXPECT_EQ(table.scope(), (std::vector<VariableId>{1, 2, 7}));
    EXPECT_EQ(table.freeVars(), (std::vector<VariableId>{1, 2, 7}));
    EXPECT_EQ(table.positionOf(3), -1);
}

TEST(Potential, TextRoundTripUsesTheStreamPrecision) {
    Potential table;
    const Variable ab[] = {kA, {2, 2}};
    ASSERT_TRUE(table.build(ab));
    table.set(0, 0.123456789);
    table.set(1, 1e-7);
    table.set(2, 0.5);
    table.set(3, 2.0);
    std::ostringstream out;
    table.writeText(out);
    // The cell count comes first, then the values, each followed by a space. The default precision
    // of six significant digits turns 0.123456789 into 0.123457, which is why the copy is compared
    // with the rounded number.
    EXPECT_EQ(out.str(), "4\n0.123457 1e-07 0.5 2 \n");

    const std::string written = out.str();
    TokenReader reader(written);
    Potential copy;
    ASSERT_TRUE(copy.build(ab));
    ASSERT_TRUE(copy.readText(reader));
    EXPECT_EQ(copy[0], 0.123457);
    EXPECT_EQ(copy[3], 2.0);

    // In order: a count that differs from the table's four cells, a token that is not a number,
    // too few values, and a negative count.
    const std::string bad[] = {"3\n1 2 3\n", "4\n1 2 x 4\n", "4\n1 2 3\n", "-4\n"};
    for (const std::string& text : bad) {
        TokenReader badReader(text);
        EXPECT_FALSE(copy.readText(badReader)) << text;
        EXPECT_EQ(copy[0], 0.123457) << text;  // untouched
    }
}

TEST(Potential, RestrictLaysOutRemainingVariablesByAscendingId) {
    Potential source;
    const Variable cba[] = {kC, kB, kA};  // C slowest
    ASSERT_TRUE(source.build(cba));
    for (std::uint64_t i = 0; i < source.cellCount(); ++i) {
        // Each cell holds its own index, C * 6 + B * 2 + A, so a value found in the target tells
        // which source cell it came from.
        source[i] = static_cast<double>(i);
    }
    Potential target;
    ASSERT_TRUE(target.build(cba));
    ASSERT_TRUE(restrict(source, assign({{2, 1}}), target));
    ASSERT_EQ(target.cellCount(), 6u);
    EXPECT_EQ(target.idAt(0), kA.id);
    EXPECT_EQ(target.idAt(1), kC.id);
    Assignment cell;
    for (std::uint64_t t = 0; t < target.cellCount(); ++t) {
        target.decodeIndex(t, cell);
        // For example, A=1, C=1 with B=1 observed must hold 6 + 2 + 1 = 9. The decoded cell
        // includes the observed B, without which the source could not encode it.
        EXPECT_EQ(target[t], source[static_cast<std::uint64_t>(source.encodeAssignment(cell))]);
    }
    // Evidence that contradicts the source's own evidence leaves the target as it was; a target
    // that held another table becomes the restriction all the same.
    Potential again;
    ASSERT_TRUE(again.build(cba));
    // target already carries B=1 from the restriction above, so asking for B=0 must fail.
    EXPECT_FALSE(restrict(target, assign({{2, 0}}), again));
    EXPECT_EQ(again.cellCount(), 18u);
    Potential other;
    const Variable ab[] = {kA, kB};
    ASSERT_TRUE(other.build(ab));
    ASSERT_TRUE(restrict(source, assign({{2, 1}}), other));
    // The scope still lists the observed B, although it no longer spans cells.
    EXPECT_EQ(other.scope(), source.scope());
    ASSERT_EQ(other.cellCount(), 6u);
    for (std::uint64_t t = 0; t < other.cellCount(); ++t) {
        EXPECT_EQ(other[t], target[t]);
    }
    // Nothing newly observed: a plain copy.
    ASSERT_TRUE(restrict(source, assign({{9, 1}}), again));
    EXPECT_EQ(again.idAt(0), kA.id);
    EXPECT_EQ(again[5], 5.0);
}

TEST(Potential, MarginaliseSumsOutAndRefusesForeignVariables) {
    Potential ab;
    const Variable vars[] = {kA, kB};
    ASSERT_TRUE(ab.build(vars));
    for (std::uint64_t i = 0; i < 6; ++i) {
        ab[i] = static_cast<double>(i + 1);
    }
    Potential a;
    const Variable onlyA[] = {kA};
    ASSERT_TRUE(a.build(onlyA));
    ASSERT_TRUE(ab.marginaliseInto(a));
    // B varies fastest, so the cells 1, 2, 3 belong to A=0 and 4, 5, 6 to A=1.
    EXPECT_EQ(a[0], 1.0 + 2.0 + 3.0);
    EXPECT_EQ(a[1], 4.0 + 5.0 + 6.0);

    Potential foreign;
    const Variable ac[] = {kA, kC};
    ASSERT_TRUE(foreign.build(ac));
    // C is not in the source, so there is nothing to sum into its states. The refused target ends
    // with a sum of 0, so callers must check the result before using it.
    EXPECT_FALSE(ab.marginaliseInto(foreign));
    EXPECT_EQ(foreign.sum(), 0.0);
}

}  // namespace
}  // namespace quillmap
