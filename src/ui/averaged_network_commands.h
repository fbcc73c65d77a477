#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "averaging/score_range.h"
#include "common/prompter.h"

class QAction;
class QMenuBar;
class QWidget;

namespace quillmap {

class AveragedDocument;
class CMatrixReprentDoc;
class CMatrixReprentView;

// The commands of the averaged-network menus, by identity.
enum class AveragedCommand {
    ImportNetworksFromFolder,
    ImportAnotherAverageNetwork,
    SaveTopNetworksOnDisk,
    SaveTopNetworksAsAveragedNetwork,
    SampleNetworks,
    AverageWithoutWeighting,
    // Kept in the menu as it always was, grayed: there is no such command.
    LocalChangeBestNetworks,
    ExportEdges,
    ReEvaluateWithData,
    AddPartialOrder,
    BothParameters,
};

// The commands of the averaged-network document's menus ("&Averaged Network", "Data", "Order",
// "Accessory Functions") with their enable rules. The shell says which document and view are
// current; the score-range question goes through a seam that tests replace.
class AveragedNetworkCommands : public QObject {
    Q_OBJECT

  public:
    using AskScoreRange = std::function<std::optional<double>(QWidget*, ScoreRangeMode)>;

    AveragedNetworkCommands(QWidget* window, Prompter& prompter,
                            std::function<CMatrixReprentDoc*()> document,
                            std::function<CMatrixReprentView*()> view);

    void setAskScoreRange(AskScoreRange ask) { askScoreRange_ = std::move(ask); }
    void addMenusTo(QMenuBar& menuBar);
    void updateStates();
    QAction* command(AveragedCommand id) const;

    void importNetworksFromFolder();
    void importAnotherAverageNetwork();
    void saveTopNetworksOnDisk();
    void saveTopNetworksAsAveragedNetwork();
    void sampleNetworks();
    void averageWithoutWeighting();
    void reEvaluateWithData();
    void addPartialOrder();
    void bothParameters();
    // Writes the edges shown at the view's threshold in the format the file name's extension
    // names (.tsv, .dot, .graphml, .sif).
    void exportEdges();

  Q_SIGNALS:
    // What a command did, for the status bar.
    void statusMessage(const QString& text);

  private:
    void report(const QString& text);
    // When a command may run on the current document.
    using EnableRule = std::function<bool(const AveragedDocument&)>;
    struct Command {
        QAction* action;
        EnableRule rule;  // none: never
    };

    // A menu command; after the handler has run from the menu the enable states are renewed.
    void add(AveragedCommand id, const QString& text, void (AveragedNetworkCommands::*handler)(),
             EnableRule rule);
    // The current document when it is idle and the command's rule holds; else null.
    CMatrixReprentDoc* documentFor(AveragedCommand id) const;
    // The score range the commands write within: every network while the prior settings are
    // mixed, else the range asked for. Nothing without a document or when the user cancelled.
    std::optional<double> askRangeToWrite(const CMatrixReprentDoc* document);

    QWidget* window_;
    Prompter& prompter_;
    std::function<CMatrixReprentDoc*()> document_;
    std::function<CMatrixReprentView*()> view_;
    AskScoreRange askScoreRange_;
    std::map<AveragedCommand, Command> commands_;
};

}  // namespace quillmap
