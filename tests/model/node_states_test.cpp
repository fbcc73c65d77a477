/*
 * Exercises how a node's text settings become a discretizer and how data entries then map to
 * signed state codes. Data type, states and limits are set in that order, since limits are judged
 * against the type and state count already on the node; createDiscretizer then turns them into the
 * object that discretize reads. Rejected limit text and unusable data entries surface as a
 * UserError, while limits that do not fit together make createDiscretizer return false.
 */
#include <gtest/gtest.h>

#include "common/user_error.h"
#include "model/node_states.h"

namespace quillmap {
namespace {

// Turns the outcome of setLimitsText into a string, so a table can compare success and failure
// alike: the UserError message, or empty text when nothing was thrown.
std::string limitsError(BnNode& node, std::string_view text) {
    try {
        setLimitsText(node, text);
    } catch (const UserError& error) {
        return error.what();
    }
    return "";
}

// The type goes in before the limits because a string node accepts an empty limits text, whereas a
// three-state node of the default type throws on it. EXPECT_TRUE is used because ASSERT_TRUE
// cannot appear in a function that returns a value.
std::unique_ptr<BnNode> nodeWith(std::string_view states, std::string_view limits,
                                 std::int32_t type = DataType::kLog2Expression) {
    auto node = std::make_unique<BnNode>();
    setDataType(*node, type);
    setStatesText(*node, states);
    setLimitsText(*node, limits);
    EXPECT_TRUE(createDiscretizer(*node));
    return node;
}

TEST(NodeStates, StatesTextSplitsTrimsAndDropsDuplicates) {
    struct Case {
        const char* text;
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {"down,constant,up", {"down", "constant", "up"}},
        {"active, inactive", {"active", "inactive"}},
        {"a,a,b", {"a", "b"}},
        {"a,,b", {"b"}},
        {"a,b,", {"a", "b,"}},
        {"", {}},
        {" , ", {}},
    };
    for (const Case& c : cases) {
        BnNode node;
        // The old state proves that text without usable names clears the former list instead of
        // leaving it in place.
        node.states = {"old"};
        EXPECT_EQ(setStatesText(node, c.text), !c.states.empty()) << c.text;
        EXPECT_EQ(node.states, c.states) << c.text;
    }
    BnNode node;
    setStatesText(node, "down,constant,up");
    EXPECT_EQ(statesText(node), "down,constant,up");
}

TEST(NodeStates, LimitsTextMessages) {
    const std::string empty = "Error: Discritization limits can not be empty.";
    const std::string notNumbers = "Error: The discritization limits should be float numbers.";
    const std::string count =
        "Error: The number of discritization limits should be equal to the number of state "
        "values minus one.";
    struct Case {
        const char* states;
        const char* limits;
        std::string error;
    };
    // Order is not judged at this stage: "1,-1" passes here and is refused later by
    // createDiscretizer. A blank is accepted before a number but not after it. Three states need
    // two limits, so a lone "-1" gives the count message.
    const Case cases[] = {
        {"down,constant,up", "-1,1", ""},
        {"down,constant,up", "-1, 1", ""},
        {"down,constant,up", "-1 ,1", notNumbers},
        {"down,constant,up", "", empty},
        {"down,constant,up", ",1", empty},
        {"down,constant,up", "-1", count},
        {"down,constant,up", "a,b", notNumbers},
        {"down,constant,up", "1,-1", ""},
        {"", "", count},
        {"a,b", "0.5", ""},
    };
    for (const Case& c : cases) {
        BnNode node;
        setStatesText(node, c.states);
        EXPECT_EQ(limitsError(node, c.limits), c.error) << c.states << " / " << c.limits;
    }
    BnNode node;
    setStatesText(node, "down,constant,up");
    setLimitsText(node, "-1,1");
    EXPECT_EQ(limitsText(node), "-1,1");
    // The text is rebuilt from the stored numbers with six significant digits, so what was typed
    // does not come back unchanged.
    setLimitsText(node, "0.123456789,2e10");
    EXPECT_EQ(limitsText(node), "0.123457,2e+10");
}

TEST(NodeStates, StringTypeIgnoresLimits) {
    BnNode node;
    setDataType(node, DataType::kString);
    setStatesText(node, "down,constant,up");
    node.limits = {5};
    EXPECT_EQ(limitsError(node, "garbage"), "");
    EXPECT_TRUE(node.limits.empty());
}

TEST(NodeStates, CreateDiscretizerChecksOrderAndCount) {
    BnNode node;
    setStatesText(node, "down,constant,up");
    setLimitsText(node, "1,-1");
    EXPECT_FALSE(createDiscretizer(node));
    EXPECT_EQ(node.discretizer, nullptr);
    // Equal limits are accepted. The value 0 has then reached both of them and lands in state 3,
    // so no number can fall into state 2.
    setLimitsText(node, "0,0");
    EXPECT_TRUE(createDiscretizer(node));
    EXPECT_EQ(discretize(node, "0"), 3);
    // Writing the field directly bypasses the count check in setLimitsText, so createDiscretizer
    // has to notice one limit for three states itself.
    node.limits = {1.0};
    EXPECT_FALSE(createDiscretizer(node));
    EXPECT_NE(node.discretizer, nullptr);  // the old one stays
    setDataType(node, 9);
    EXPECT_TRUE(createDiscretizer(node));
    EXPECT_EQ(node.discretizer, nullptr);
}

TEST(NodeStates, DiscretizeIntervalsAndInterventions) {
    const auto owned = nodeWith("down,constant,up", "-1,1");
    const BnNode& node = *owned;
    struct Case {
        const char* value;
        StateCode code;
    };
    // Codes count from 1, and a value equal to a limit belongs to the state above it: -1 gives 2
    // and 1 gives 3. A trailing star negates the code, so 2.5 maps to 3 and "2.5*" to -3. An empty
    // entry gives 0.
    const Case cases[] = {{"-1.5", 1},  {"-1", 2}, {"0.99", 2},  {"1", 3},   {"3", 3},     {"", 0},
                          {"2.5*", -3}, {"*", -2}, {"-1.01", 1}, {"1.0", 3}, {"2.1 *", -3}};
    for (const Case& c : cases) {
        EXPECT_EQ(discretize(node, c.value), c.code) << c.value;
    }
    EXPECT_THROW(discretize(node, "abc"), UserError);
    try {
        discretize(node, "1.2.3");
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "data entry can not be discritized");
    }
    BnNode bare;
    try {
        discretize(bare, "1");
        ADD_FAILURE();
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), "No discriting function exist");
    }
}

TEST(NodeStates, StateNamesMatchByteForByte) {
    const auto owned = nodeWith("down,constant,up", "", DataType::kString);
    const BnNode& node = *owned;
    EXPECT_EQ(discretize(node, "up"), 3);
    EXPECT_EQ(discretize(node, "down*"), -1);
    EXPECT_THROW(discretize(node, "Up"), UserError);
}

TEST(NodeStates, TypeDefaults) {
    EXPECT_EQ(dataTypeDefaults(DataType::kExpression)->limits, "0.5,2");
    EXPECT_EQ(dataTypeDefaults(DataType::kGeneCluster)->dialogText, "log2 (expression)");
    // Absence has two levels: the string type has defaults without preset states, while type 7 has
    // no defaults at all.
    EXPECT_FALSE(dataTypeDefaults(DataType::kString)->states.has_value());
    EXPECT_FALSE(dataTypeDefaults(7).has_value());
}

}  // namespace
}  // namespace quillmap
