/*
 * Keeps undo and redo as two stacks of states. beginEdit parks the state before an edit; endEdit
 * pushes it on the undo stack, folds the edit into the step on top, or discards it. Undo and redo
 * trade the current state for the top of their stack.
 */
#include "editing/undo_history.h"

namespace quillmap {

void UndoHistory::beginEdit(UndoStep before, std::string action, bool continuesLast) {
    pendingEdit_ = std::move(before);
    pendingAction_ = std::move(action);
    pendingContinues_ = continuesLast;
    editOpen_ = true;
}

void UndoHistory::dropEdit() {
    editOpen_ = false;
    pendingEdit_ = {};
}

bool UndoHistory::endEdit(const UndoStep& after) {
    if (!editOpen_) {
        return false;
    }
    // An edit that changed nothing, or whose state before is empty, leaves the redo list intact.
    if (pendingEdit_.empty() || after == pendingEdit_) {
        dropEdit();
        return false;
    }
    editOpen_ = false;
    // In a run of three nudges from S0 only the first pushes; the others leave S0 on top, so one
    // undo returns to it.
    if (pendingContinues_ && lastStepJoinable_ && !undoSteps_.empty() &&
        undoSteps_.back().action == pendingAction_) {
        // The step before the run already gives back what this edit changed.
        pendingEdit_ = {};
        redoSteps_.clear();
        return true;
    }
    undoSteps_.push_back({std::move(pendingEdit_), pendingAction_});
    if (undoSteps_.size() > kLimit) {
        undoSteps_.erase(undoSteps_.begin());
    }
    lastStepJoinable_ = true;
    redoSteps_.clear();
    pendingEdit_ = {};
    return true;
}

std::string UndoHistory::undoAction() const {
    return undoSteps_.empty() ? std::string() : undoSteps_.back().action;
}

std::string UndoHistory::redoAction() const {
    return redoSteps_.empty() ? std::string() : redoSteps_.back().action;
}

UndoStep UndoHistory::travel(std::vector<Step>& from, std::vector<Step>& to, UndoStep current) {
    if (from.empty()) {
        return {};
    }
    // After an undo or redo, a continuing edit must start its own step.
    lastStepJoinable_ = false;
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back({std::move(current), step.action});
    return std::move(step.state);
}

UndoStep UndoHistory::undo(UndoStep current) {
    return travel(undoSteps_, redoSteps_, std::move(current));
}

UndoStep UndoHistory::redo(UndoStep current) {
    return travel(redoSteps_, undoSteps_, std::move(current));
}

void UndoHistory::clear() {
    undoSteps_.clear();
    redoSteps_.clear();
    lastStepJoinable_ = false;
}

}  // namespace quillmap
