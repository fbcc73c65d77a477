/*
 * Checks how UndoHistory records, joins, replays and forgets steps. Short strings stand for the
 * edited state, so the tests can compare directly what comes back. The caller holds the current
 * state: it passes that state to undo or redo and takes the returned one as current, which is why
 * the tests carry the text along from call to call.
 */
#include <gtest/gtest.h>

#include <string>

#include "editing/undo_history.h"

namespace quillmap {
namespace {

UndoStep state(const std::string& text) {
    UndoStep step;
    step.text = text;
    return step;
}

// Runs one bracketed edit from before to after.
bool edit(UndoHistory& history, const std::string& before, const std::string& after,
          const std::string& action, bool continuesLast = false) {
    // The return value tells whether a step was recorded: "a" to "b" gives true, "a" to "a" gives
    // false.
    history.beginEdit(state(before), action, continuesLast);
    return history.endEdit(state(after));
}

TEST(UndoHistory, EmptyHistoryOffersNothing) {
    UndoHistory history;
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoAction(), "");
    EXPECT_TRUE(history.undo(state("now")).empty());
    EXPECT_TRUE(history.redo(state("now")).empty());
    // The state handed to undo above must not have been kept as something to redo.
    EXPECT_FALSE(history.canRedo());
}

TEST(UndoHistory, AnEditThatChangesNothingLeavesNoStep) {
    UndoHistory history;
    EXPECT_FALSE(edit(history, "a", "a", "Move"));
    EXPECT_FALSE(history.editOpen());
    EXPECT_FALSE(history.canUndo());
    // Nothing open: a stray end does nothing.
    EXPECT_FALSE(history.endEdit(state("b")));
    EXPECT_FALSE(history.canUndo());
}

TEST(UndoHistory, UndoAndRedoWalkTheNamedSteps) {
    UndoHistory history;
    ASSERT_TRUE(edit(history, "a", "b", "Add Node"));
    ASSERT_TRUE(edit(history, "b", "c", "Add Edge"));
    EXPECT_EQ(history.undoAction(), "Add Edge");

    EXPECT_EQ(history.undo(state("c")).text, "b");
    EXPECT_EQ(history.undoAction(), "Add Node");
    EXPECT_EQ(history.redoAction(), "Add Edge");
    EXPECT_EQ(history.undo(state("b")).text, "a");
    EXPECT_FALSE(history.canUndo());

    EXPECT_EQ(history.redo(state("a")).text, "b");
    EXPECT_EQ(history.redo(state("b")).text, "c");
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoAction(), "Add Edge");

    // A new edit after an undo drops what could have been done again.
    history.undo(state("c"));
    ASSERT_TRUE(edit(history, "b", "d", "Delete"));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undo(state("d")).text, "b");
}

// A run of arrow-key nudges is one step; the run ends at an undo or at another action.
TEST(UndoHistory, ContinuingEditsJoinTheStepBefore) {
    struct Case {
        const char* name;
        bool undoBetween;
        const char* secondAction;
        std::size_t stepsAfter;
    };
    for (const Case& c :
         {Case{"same run", false, "Move", 1}, Case{"other action", false, "Nudge", 2},
          Case{"after an undo and redo", true, "Move", 2}}) {
        SCOPED_TRACE(c.name);
        UndoHistory history;
        ASSERT_TRUE(edit(history, "0", "1", "Move", true));
        // The undo and redo bring the text back to "1", so the second edit starts from the same
        // state in each case and only the walk between differs.
        if (c.undoBetween) {
            history.undo(state("1"));
            history.redo(state("0"));
        }
        ASSERT_TRUE(edit(history, "1", "2", c.secondAction, true));
        EXPECT_FALSE(history.canRedo());
        std::size_t steps = 0;
        std::string current = "2";
        // Undoing to the end counts the steps and finds the oldest state: a joined run goes from
        // "2" to "0" at once, separate steps pass through "1".
        while (history.canUndo()) {
            current = history.undo(state(current)).text;
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsAfter);
        EXPECT_EQ(current, "0");
    }
}

TEST(UndoHistory, KeepsTheNewestStepsUpToTheLimit) {
    UndoHistory history;
    // The inclusive bound makes kLimit + 1 edits, one more than fits. The edit from "0" to "1"
    // drops out, so the oldest state still reachable is "1".
    for (std::size_t i = 0; i <= UndoHistory::kLimit; ++i) {
        ASSERT_TRUE(edit(history, std::to_string(i), std::to_string(i + 1), "Move"));
    }
    std::string current = std::to_string(UndoHistory::kLimit + 1);
    while (history.canUndo()) {
        current = history.undo(state(current)).text;
    }
    EXPECT_EQ(current, "1");  // the first step went
}

TEST(UndoHistory, ClearForgetsBothLists) {
    UndoHistory history;
    ASSERT_TRUE(edit(history, "a", "b", "Add Node"));
    ASSERT_TRUE(edit(history, "b", "c", "Add Node"));
    // This leaves one step to undo and one to redo, so clear has something to drop on both sides.
    history.undo(state("c"));
    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

}  // namespace
}  // namespace quillmap
