#pragma once

#include <QDialog>
#include <optional>

#include "averaging/score_range.h"
#include "common/prompter.h"

class QLabel;
class QLineEdit;

namespace quillmap {

// "Set the score range of networks to save: ": asks for the score range below the best score
// of the networks to write (the edit box starts at "default 2"), or for the number of networks
// to sample (it starts at "2000"). OK with a text that is no valid value shows "Invalid range"
// and keeps the dialog open.
class ScoreRangeDialog : public QDialog {
    Q_OBJECT

  public:
    ScoreRangeDialog(ScoreRangeMode mode, Prompter& prompter, QWidget* parent = nullptr);

    ScoreRangeMode mode() const { return mode_; }
    // -1.0 until OK accepted a value; -1.0 also stands for "default 2".
    double value() const { return value_; }
    QLineEdit& edit() { return *edit_; }
    QLabel& label() { return *label_; }

    // The dialog's value, or nothing when it was cancelled.
    static std::optional<double> ask(QWidget* parent, ScoreRangeMode mode, Prompter& prompter);

    // Closes the dialog only on a valid value.
    void accept() override;

  private:
    ScoreRangeMode mode_;
    Prompter& prompter_;
    double value_ = -1.0;
    QLabel* label_;
    QLineEdit* edit_;
};

}  // namespace quillmap
