/*
 * Builds the menu commands for averaged networks and runs them on whichever document is current.
 * The constructor registers an action, a handler and an enable rule per command in commands_
 * (handler and rule are null for one grayed entry), and addMenusTo places those actions in menus.
 * documentFor applies the rule both when updateStates grays the actions and when a handler starts,
 * so both follow the same test. A handler asks its questions through the prompter or the
 * score-range callback, stops at an empty answer, and passes the document on to the function that
 * does the work.
 */
#include "ui/averaged_network_commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cfloat>
#include <initializer_list>

#include "averaging/both_priors.h"
#include "averaging/edge_listing.h"
#include "averaging/file_choosers.h"
#include "averaging/reference_commands.h"
#include "averaging/top_networks.h"
#include "averaging/unweighted_average.h"
#include "common/atomic_file.h"
#include "learning/folder_choosers.h"
#include "ui/averaged_graph_canvas.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cmatrix_reprent_view.h"
#include "ui/score_range_dialog.h"

namespace quillmap {

namespace {

// Drops the mnemonic marks, so the action shown as "Export &edges..." gets the object name "Export
// edges...". Changing a menu text therefore also changes the name under which its action can be
// looked up.
QString commandName(QString text) {
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

}  // namespace

// The document and view callbacks are kept and called anew at each use, so a change of the current
// document needs no notice here; both may return null. The default score-range question holds
// prompter by reference, as prompter_ does, so the prompter must outlive this object. The window
// becomes the QObject parent and deletes this object with itself.
AveragedNetworkCommands::AveragedNetworkCommands(QWidget* window, Prompter& prompter,
                                                 std::function<CMatrixReprentDoc*()> document,
                                                 std::function<CMatrixReprentView*()> view)
    : QObject(window),
      window_(window),
      prompter_(prompter),
      document_(std::move(document)),
      view_(std::move(view)),
      askScoreRange_([this, &prompter](QWidget* parent, ScoreRangeMode mode) {
          // A sample cannot be larger than the store: the count offered fits it.
          const CMatrixReprentDoc* current = document_();
          return ScoreRangeDialog::ask(parent, mode, prompter,
                                       current != nullptr ? current->core().store().size() : 0);
      }) {
    // Such a command still needs an idle document, because documentFor tests that before it asks
    // the rule.
    const auto always = [](const AveragedDocument&) { return true; };
    const auto canImportAverage = [](const AveragedDocument& core) {
        return core.canImportAverageNetwork();
    };
    // This rule depends on the view as well as the document, since the export takes its threshold
    // from the view.
    const auto canExportEdges = [this](const AveragedDocument& core) {
        return core.averaged().hasMatrix() && view_() != nullptr;
    };
    add(AveragedCommand::ImportNetworksFromFolder,
        QStringLiteral("&Import (more) Networks from Folder"),
        &AveragedNetworkCommands::importNetworksFromFolder, always);
    add(AveragedCommand::ImportAnotherAverageNetwork,
        QStringLiteral("Import &another average network"),
        &AveragedNetworkCommands::importAnotherAverageNetwork, canImportAverage);
    add(AveragedCommand::SaveTopNetworksOnDisk,
        QStringLiteral("&Save the top scored networks on disk"),
        &AveragedNetworkCommands::saveTopNetworksOnDisk, canWriteStoredNetworks);
    add(AveragedCommand::SaveTopNetworksAsAveragedNetwork,
        QStringLiteral("Save top scored networks as an averaged network"),
        &AveragedNetworkCommands::saveTopNetworksAsAveragedNetwork, canWriteStoredNetworks);
    add(AveragedCommand::SampleNetworks, QStringLiteral("Sample Networks"),
        &AveragedNetworkCommands::sampleNetworks, canWriteStoredNetworks);
    add(AveragedCommand::AverageWithoutWeighting, QStringLiteral("Average without weighting"),
        &AveragedNetworkCommands::averageWithoutWeighting, canAverageWithoutWeighting);
    // Kept in the menu as it always was, grayed: there is no such command.
    add(AveragedCommand::LocalChangeBestNetworks, QStringLiteral("Local change best networks"),
        nullptr, nullptr);
    add(AveragedCommand::ExportEdges, QStringLiteral("Export &edges..."),
        &AveragedNetworkCommands::exportEdges, canExportEdges);
    add(AveragedCommand::ReEvaluateWithData, QStringLiteral("ReEvaluateWithData"),
        &AveragedNetworkCommands::reEvaluateWithData, canReEvaluate);
    add(AveragedCommand::AddPartialOrder, QStringLiteral("Add Partial Order"),
        &AveragedNetworkCommands::addPartialOrder, canAddPartialOrder);
    add(AveragedCommand::BothParameters, QStringLiteral("Both parameters"),
        &AveragedNetworkCommands::bothParameters, canRunBothParameters);
    // This already calls the document callback, so the callback must be usable while the
    // constructor runs.
    updateStates();
}

void AveragedNetworkCommands::add(AveragedCommand id, const QString& text,
                                  void (AveragedNetworkCommands::*handler)(), EnableRule rule) {
    // The action belongs to this object, so the raw pointer in commands_ stays valid as long as
    // the map does, and the menus that show it do not own it.
    auto* action = new QAction(text, this);
    action->setObjectName(commandName(text));
    // Without a handler the action stays unconnected. With one, the states are renewed by the
    // lambda and not by the handler, so code that calls a public handler directly has to call
    // updateStates itself if it wants them fresh.
    if (handler != nullptr) {
        // A command may change what the others can do.
        connect(action, &QAction::triggered, this, [this, handler] {
            (this->*handler)();
            updateStates();
        });
    }
    commands_[id] = Command{action, std::move(rule)};
}

QAction* AveragedNetworkCommands::command(AveragedCommand id) const {
    const auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : found->second.action;
}

// The order of the tests matters: the rule is called last because it needs a document to look at
// and because calling an empty std::function would throw. An empty rule thus yields null, which
// keeps its command disabled.
CMatrixReprentDoc* AveragedNetworkCommands::documentFor(AveragedCommand id) const {
    CMatrixReprentDoc* document = document_();
    const auto found = commands_.find(id);
    if (document == nullptr || document->busy() || found == commands_.end() ||
        !found->second.rule || !found->second.rule(document->core())) {
        return nullptr;
    }
    return document;
}

void AveragedNetworkCommands::addMenusTo(QMenuBar& menuBar) {
    QMenu* averaged = menuBar.addMenu(QStringLiteral("&Averaged Network"));
    // Each id listed below must have been registered by the constructor, since command returns
    // null for an unknown one and the result goes straight to addAction.
    const auto addAll = [this](QMenu* menu, std::initializer_list<AveragedCommand> ids) {
        for (const AveragedCommand id : ids) {
            menu->addAction(command(id));
        }
    };
    addAll(averaged, {AveragedCommand::ImportNetworksFromFolder,
                      AveragedCommand::ImportAnotherAverageNetwork});
    averaged->addSeparator();
    addAll(averaged,
           {AveragedCommand::SaveTopNetworksOnDisk,
            AveragedCommand::SaveTopNetworksAsAveragedNetwork, AveragedCommand::SampleNetworks});
    averaged->addSeparator();
    addAll(averaged,
           {AveragedCommand::AverageWithoutWeighting, AveragedCommand::LocalChangeBestNetworks});
    averaged->addSeparator();
    addAll(averaged, {AveragedCommand::ExportEdges});
    addAll(averaged->addMenu(QStringLiteral("Data")), {AveragedCommand::ReEvaluateWithData});
    addAll(averaged->addMenu(QStringLiteral("Order")), {AveragedCommand::AddPartialOrder});
    addAll(averaged->addMenu(QStringLiteral("Accessory Functions")),
           {AveragedCommand::BothParameters});
    // The document can change without a command having run, for example when another one becomes
    // current, so the states are worked out again just before the menu opens.
    connect(averaged, &QMenu::aboutToShow, this, [this] { updateStates(); });
}

void AveragedNetworkCommands::updateStates() {
    for (const auto& [id, entry] : commands_) {
        entry.action->setEnabled(documentFor(id) != nullptr);
    }
}

// A null document is accepted so that the callers can pass on the result of documentFor unchecked:
// an empty result covers both the refused command and the cancelled question, and a value
// guarantees that the document is not null.
std::optional<double> AveragedNetworkCommands::askRangeToWrite(const CMatrixReprentDoc* document) {
    if (document == nullptr) {
        return std::nullopt;
    }
    // With mixed priors no question is asked, and DBL_MAX serves as a range that leaves no network
    // out.
    if (document->core().selectedPrior() == -1) {
        return DBL_MAX;
    }
    const std::optional<double> value = askScoreRange_(window_, ScoreRangeMode::Range);
    if (!value) {
        return std::nullopt;
    }
    return scoreRangeOf(*value);
}

void AveragedNetworkCommands::importNetworksFromFolder() {
    // The rule is tested again here because the handler is public and can be called while its menu
    // action is disabled or its state is out of date.
    CMatrixReprentDoc* document = documentFor(AveragedCommand::ImportNetworksFromFolder);
    if (document == nullptr) {
        return;
    }
    const std::filesystem::path folder = chooseImportFolder(prompter_);
    if (!folder.empty()) {
        document->importNetworksFrom(window_, folder);
    }
}

void AveragedNetworkCommands::importAnotherAverageNetwork() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::ImportAnotherAverageNetwork);
    if (document == nullptr) {
        return;
    }
    const std::filesystem::path path = chooseAverageNetworkFile(prompter_);
    if (!path.empty()) {
        document->core().importAverageNetworkFrom(path);
    }
}

void AveragedNetworkCommands::saveTopNetworksOnDisk() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::SaveTopNetworksOnDisk);
    const std::optional<double> range = askRangeToWrite(document);
    if (!range) {
        return;
    }
    // The folder is asked for after the range, so cancelling the range question ends the command
    // without a second dialog.
    const std::filesystem::path folder = chooseOutputFolder(prompter_, true);
    // The status message depends on the result of the save: when that is false, nothing is
    // reported from here.
    if (!folder.empty() && saveTopNetworks(document->core(), folder, *range)) {
        report(QStringLiteral("Top scored networks saved in %1")
                   .arg(QString::fromStdString(folder.string())));
    }
}

void AveragedNetworkCommands::saveTopNetworksAsAveragedNetwork() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::SaveTopNetworksAsAveragedNetwork);
    const std::optional<double> range = askRangeToWrite(document);
    if (!range) {
        return;
    }
    const std::filesystem::path path = chooseMatrixSaveFile(prompter_);
    // No null check is needed on the document, since a range is never returned without one.
    if (!path.empty()) {
        saveTopNetworksAsAveraged(document->core(), path, *range);
    }
}

void AveragedNetworkCommands::sampleNetworks() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::SampleNetworks);
    if (document == nullptr) {
        return;
    }
    const std::optional<double> value = askScoreRange_(window_, ScoreRangeMode::Count);
    // A cancelled question and an answer that amounts to no networks both become 0 and end the
    // command quietly.
    const std::size_t count = value ? sampleCountOf(*value) : 0;
    if (count == 0) {
        return;
    }
    // The dialog's own limit is not relied on, because setAskScoreRange can replace the question.
    // With 50 stored networks, a count of 50 goes on to the folder question and 51 does not.
    if (document->core().store().size() < count) {
        // Refused before any folder is asked for ("Exceed maximum size").
        quillmap::sampleNetworks(document->core(), count, {});
        return;
    }
    const std::filesystem::path folder = chooseImportFolder(prompter_);
    if (!folder.empty()) {
        // The qualified name is needed: inside the class, a plain sampleNetworks finds this
        // member, which takes no arguments, and hides the free function. The same holds for the
        // other qualified calls below.
        quillmap::sampleNetworks(document->core(), count, folder);
    }
}

void AveragedNetworkCommands::averageWithoutWeighting() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::AverageWithoutWeighting);
    if (document == nullptr) {
        return;
    }
    const std::filesystem::path folder = chooseImportFolder(prompter_);
    if (!folder.empty()) {
        quillmap::averageWithoutWeighting(document->core(), folder);
    }
}

void AveragedNetworkCommands::reEvaluateWithData() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::ReEvaluateWithData);
    if (document == nullptr) {
        return;
    }
    const std::filesystem::path path = chooseTextFile(prompter_, "Open Database File");
    if (!path.empty() && document->reEvaluateWithData(window_, path)) {
        // The count is read after the call has returned, so it is the size of the store as the
        // re-scoring left it.
        report(QStringLiteral("%1 networks re-scored with %2")
                   .arg(document->core().store().size())
                   .arg(QString::fromStdString(path.filename().string())));
    }
}

void AveragedNetworkCommands::addPartialOrder() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::AddPartialOrder);
    if (document == nullptr) {
        return;
    }
    const std::filesystem::path path = chooseTextFile(prompter_, "Open Ordering File");
    if (!path.empty()) {
        quillmap::addPartialOrder(document->core(), path);
    }
}

void AveragedNetworkCommands::bothParameters() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::BothParameters);
    if (document == nullptr) {
        return;
    }
    // The output folder is asked for first and the folder to read second. Cancelling the first
    // leaves learnFolder empty without asking again, so the single test of learnFolder below
    // covers both answers.
    const std::filesystem::path out = chooseOutputFolder(prompter_, true);
    const std::filesystem::path learnFolder =
        out.empty() ? std::filesystem::path() : chooseImportFolder(prompter_);
    if (!learnFolder.empty() && quillmap::bothParameters(document->core(), learnFolder, out)) {
        report(QStringLiteral("Networks good under both prior settings written to %1")
                   .arg(QString::fromStdString(out.string())));
    }
}

void AveragedNetworkCommands::report(const QString& text) {
    Q_EMIT statusMessage(text);
}

void AveragedNetworkCommands::exportEdges() {
    CMatrixReprentDoc* document = documentFor(AveragedCommand::ExportEdges);
    // The view is fetched again and tested for itself, since it is used below for its threshold
    // and the callback may return null.
    CMatrixReprentView* view = view_();
    if (document == nullptr || view == nullptr) {
        return;
    }
    std::filesystem::path path = prompter_.chooseSaveFile("Export edges",
                                                          {{"Tab-separated edges(*.tsv)", "*.tsv"},
                                                           {"Graphviz DOT(*.dot)", "*.dot"},
                                                           {"GraphML(*.graphml)", "*.graphml"},
                                                           {"Cytoscape SIF(*.sif)", "*.sif"}},
                                                          "edges.tsv");
    if (path.empty()) {
        return;
    }
    // A bare name gets the default format, so "edges" is written as "edges.tsv".
    if (!path.has_extension()) {
        path += ".tsv";
    }
    // extension() includes the leading dot, which edgeFormatNamed is not given; with the
    // lower-casing below, "Net.DOT" is looked up as "dot".
    std::string extension = path.extension().string().substr(1);
    for (char& c : extension) {
        // The cast to unsigned char is required because std::tolower is undefined for the negative
        // values a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::optional<EdgeFormat> format = edgeFormatNamed(extension);
    if (!format) {
        prompter_.message(Severity::Error,
                          "Edges are written as .tsv, .dot, .graphml or .sif files.");
        return;
    }
    // The whole listing is built in memory before the file is opened, so the writer has nothing
    // left to do but put out finished text.
    const std::string text = edgeListing(document->core().averaged(), view->threshold(), *format);
    if (!writeFileAtomically(path, [&text](std::ostream& out) { out << text; })) {
        prompter_.message(Severity::Error, "Fail to Save: can not open file " + path.string());
    }
}

}  // namespace quillmap
