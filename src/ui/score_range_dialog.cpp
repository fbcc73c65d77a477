/*
 * Asks the user for a single number, either a score range or a number of networks to sample. The
 * mode given at construction fixes the label, the prefilled text and how the input is parsed. ask
 * is the whole round trip: it runs the dialog modally and hands back the value that accept stored,
 * or nothing when the user cancels.
 */
#include "ui/score_range_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillmap {

ScoreRangeDialog::ScoreRangeDialog(ScoreRangeMode mode, Prompter& prompter, QWidget* parent,
                                   std::size_t storeSize)
    : QDialog(parent),
      mode_(mode),
      prompter_(prompter),
      label_(new QLabel(QStringLiteral(
          "Save netorks scored within the specified range (eg. 2)  from the best score:"))),
      edit_(new QLineEdit) {
    setWindowTitle(QStringLiteral("Set the score range of networks to save: "));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The label, edit and button box were made without a parent; adding them to this layout makes
    // the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    // OK leads to the accept of this class, so the input is checked before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &ScoreRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ScoreRangeDialog::reject);
    if (mode == ScoreRangeMode::Count) {
        edit_->setText(QString::fromUtf8(kDefaultCountText.data(),
                                         static_cast<qsizetype>(kDefaultCountText.size())));
        // The usual count would only be refused ("Exceed maximum size") by a smaller store.
        const std::size_t usual =
            sampleCountOf(parseScoreRangeValue(kDefaultCountText, mode).value_or(0.0));
        // A storeSize of 0 keeps the usual count, as does a store at least that large.
        if (storeSize > 0 && storeSize < usual) {
            edit_->setText(QString::number(storeSize));
        }
        label_->setText(QStringLiteral("The number of \nnetworks to sample"));
    } else {
        edit_->setText(QString::fromUtf8(kDefaultRangeText.data(),
                                         static_cast<qsizetype>(kDefaultRangeText.size())));
    }
}

void ScoreRangeDialog::accept() {
    const std::string text = edit_->text().toStdString();
    const std::optional<double> value = parseScoreRangeValue(text, mode_);
    if (!value) {
        prompter_.message(Severity::Warning, kInvalidRange);
        // Returning without QDialog::accept keeps the dialog open with the typed text, ready to be
        // corrected.
        return;
    }
    // Stored before the base class ends exec, because ask reads the value straight afterwards.
    value_ = *value;
    QDialog::accept();
}

std::optional<double> ScoreRangeDialog::ask(QWidget* parent, ScoreRangeMode mode,
                                            Prompter& prompter, std::size_t storeSize) {
    ScoreRangeDialog dialog(mode, prompter, parent, storeSize);
    // value() counts only after an accepted dialog, so cancelling must return before it is read.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.value();
}

}  // namespace quillmap
