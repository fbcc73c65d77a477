/*
 * Turns a learning run into a small summary, the summary into text, and the text into a message
 * box with a choice. The run and its folders on disk are read in summarizeRun; the later steps use
 * the summary alone.
 */
#include "ui/learning_summary.h"

#include <QMessageBox>
#include <QPushButton>

#include "learning/progress_files.h"
#include "model/score_cache.h"

namespace quillmap {

namespace {

// The networks a run keeps for a prior: the "~*.bn" files of its folder.
std::size_t keptNetworks(const std::filesystem::path& folder) {
    // With an error code, a missing or unreadable folder gives an empty iteration and so a count
    // of 0 instead of an exception.
    std::error_code error;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.starts_with('~') && name.ends_with(".bn")) {
            ++count;
        }
    }
    return count;
}

}  // namespace

LearningSummary summarizeRun(const LearningRun& run) {
    LearningSummary summary;
    if (!run.started()) {
        return summary;
    }
    summary.folder = run.outputFolder();
    for (const PriorSetting prior : run.priors()) {
        summary.priors.push_back({prior,
                                  keptNetworks(progress_files::priorFolder(summary.folder, prior)),
                                  run.record(prior).best});
    }
    return summary;
}

QString summaryText(const LearningSummary& summary) {
    QString text = QStringLiteral("The learning run has ended.\n\n");
    for (const LearningSummary::PerPrior& entry : summary.priors) {
        // Setting 0 stands for the uniform prior; a setting of 5 reads "prior 5 divided by cpd
        // size".
        const QString prior = entry.prior == 0
                                  ? QStringLiteral("uniform prior =1")
                                  : QStringLiteral("prior %1 divided by cpd size").arg(entry.prior);
        // An unset score must not be printed as a number. "%g" keeps six significant digits, so
        // -1234.567 is shown as -1234.57.
        const QString best =
            isScoreSet(entry.best) ? QString::asprintf("%g", entry.best) : QStringLiteral("none");
        // Each arg call fills the lowest-numbered marker left, so the calls must stay in the order
        // of %1 to %4.
        text += QStringLiteral("%1: %2 %3 kept, best score %4\n")
                    .arg(prior)
                    .arg(entry.kept)
                    .arg(entry.kept == 1 ? QStringLiteral("network") : QStringLiteral("networks"))
                    .arg(best);
    }
    text +=
        QStringLiteral("\nOutput folder: %1").arg(QString::fromStdString(summary.folder.string()));
    return text;
}

bool offerAveragedNetwork(QWidget* parent, const LearningSummary& summary) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Learning run"), summaryText(summary),
                    QMessageBox::NoButton, parent);
    QPushButton* open =
        box.addButton(QStringLiteral("Open Averaged Network"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Close);
    box.setDefaultButton(open);
    box.exec();
    // Escape and the window's close button count as "Close", so they give false as well.
    return box.clickedButton() == open;
}

}  // namespace quillmap
