#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "editing/undo_step.h"

namespace quillmap {

// The undo and redo lists of a network document, without the document: it keeps the states
// it is handed and says which one to go back to; the document takes and restores them.
//
// An edit is bracketed by beginEdit and endEdit; when the state after differs from the state
// before, the state before becomes an undo step named by the action ("Add Edge"). An edit that
// continues the last one (the next arrow-key nudge of a run) joins its step, so that one undo
// takes the whole run back.
class UndoHistory {
  public:
    // Undo keeps this many steps; older ones are dropped.
    static constexpr std::size_t kLimit = 100;

    void beginEdit(UndoStep before, std::string action, bool continuesLast = false);
    bool editOpen() const { return editOpen_; }
    // Closes the open edit with the state after it. True when the lists changed (a new step, or
    // a continuing edit that cleared the redo list).
    bool endEdit(const UndoStep& after);
    // Closes the open edit without a step.
    void dropEdit();

    bool canUndo() const { return !undoSteps_.empty(); }
    bool canRedo() const { return !redoSteps_.empty(); }
    // What undo and redo would take back or do again; empty when nothing.
    std::string undoAction() const;
    std::string redoAction() const;

    // Takes the last step back: current, the state now, becomes the redo step, and the state to
    // restore is returned. Empty when there is nothing to undo.
    UndoStep undo(UndoStep current);
    // The other way: current becomes the undo step again.
    UndoStep redo(UndoStep current);

    void clear();

  private:
    struct Step {
        UndoStep state;
        std::string action;
    };
    // Moves the last step of from to the caller, leaving current in its place on to.
    UndoStep travel(std::vector<Step>& from, std::vector<Step>& to, UndoStep current);

    std::vector<Step> undoSteps_;
    std::vector<Step> redoSteps_;
    UndoStep pendingEdit_;
    std::string pendingAction_;
    bool pendingContinues_ = false;
    bool editOpen_ = false;
    // The last undo step came from an edit that a continuing edit may join.
    bool lastStepJoinable_ = false;
};

}  // namespace quillmap
