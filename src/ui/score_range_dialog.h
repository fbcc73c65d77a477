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
// to sample (it starts at "2000", or at the store's size when fewer networks are stored). OK
// with a text that is no valid value shows "Invalid range" and keeps the dialog open.
class ScoreRangeDialog : public QDialog {
    Q_OBJECT

  public:
    // A store of storeSize networks (0: not known) offers a sample count that fits it.
    ScoreRangeDialog(ScoreRangeMode mode, Prompter& prompter, QWidget* parent = nullptr,
                     std::size_t storeSize = 0);

    ScoreRangeMode mode() const { return mode_; }
    // -1.0 until OK accepted a value; -1.0 also stands for "default 2".
    double value() const { return value_; }
    QLineEdit& edit() { return *edit_; }
    QLabel& label() { return *label_; }

    // The dialog's value, or nothing when it was cancelled.
    static std::optional<double> ask(QWidget* parent, ScoreRangeMode mode, Prompter& prompter,
                                     std::size_t storeSize = 0);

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
