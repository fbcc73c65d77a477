#include "ui/score_range_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillmap {

ScoreRangeDialog::ScoreRangeDialog(ScoreRangeMode mode, Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      mode_(mode),
      prompter_(prompter),
      label_(new QLabel(QStringLiteral(
          "Save netorks scored within the specified range (eg. 2)  from the best score:"))),
      edit_(new QLineEdit) {
    setWindowTitle(QStringLiteral("Set the score range of networks to save: "));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScoreRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ScoreRangeDialog::reject);
    if (mode == ScoreRangeMode::Count) {
        edit_->setText(QString::fromUtf8(kDefaultCountText.data(),
                                         static_cast<qsizetype>(kDefaultCountText.size())));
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
        return;
    }
    value_ = *value;
    QDialog::accept();
}

std::optional<double> ScoreRangeDialog::ask(QWidget* parent, ScoreRangeMode mode,
                                            Prompter& prompter) {
    ScoreRangeDialog dialog(mode, prompter, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.value();
}

}  // namespace quillmap
