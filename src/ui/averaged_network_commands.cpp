#include "ui/averaged_network_commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cfloat>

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

QString commandName(QString text) {
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

}  // namespace

AveragedNetworkCommands::AveragedNetworkCommands(QWidget* window, Prompter& prompter,
                                                 std::function<CMatrixReprentDoc*()> document,
                                                 std::function<CMatrixReprentView*()> view)
    : QObject(window),
      window_(window),
      prompter_(prompter),
      document_(std::move(document)),
      view_(std::move(view)),
      askScoreRange_([&prompter](QWidget* parent, ScoreRangeMode mode) {
          return ScoreRangeDialog::ask(parent, mode, prompter);
      }) {
    add(QStringLiteral("&Import (more) Networks from Folder"),
        &AveragedNetworkCommands::importNetworksFromFolder);
    add(QStringLiteral("Import &another average network"),
        &AveragedNetworkCommands::importAnotherAverageNetwork);
    add(QStringLiteral("&Save the top scored networks on disk"),
        &AveragedNetworkCommands::saveTopNetworksOnDisk);
    add(QStringLiteral("Save top scored networks as an averaged network"),
        &AveragedNetworkCommands::saveTopNetworksAsAveragedNetwork);
    add(QStringLiteral("Sample Networks"), &AveragedNetworkCommands::sampleNetworks);
    add(QStringLiteral("Average without weighting"),
        &AveragedNetworkCommands::averageWithoutWeighting);
    // Kept in the menu as it always was, grayed: there is no such command.
    add(QStringLiteral("Local change best networks"), nullptr);
    add(QStringLiteral("Export &edges..."), &AveragedNetworkCommands::exportEdges);
    add(QStringLiteral("ReEvaluateWithData"), &AveragedNetworkCommands::reEvaluateWithData);
    add(QStringLiteral("Add Partial Order"), &AveragedNetworkCommands::addPartialOrder);
    add(QStringLiteral("Both parameters"), &AveragedNetworkCommands::bothParameters);
    updateStates();
}

QAction* AveragedNetworkCommands::add(const QString& text,
                                      void (AveragedNetworkCommands::*handler)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(commandName(text));
    if (handler != nullptr) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    commands_[action->objectName()] = action;
    return action;
}

QAction* AveragedNetworkCommands::command(const QString& name) const {
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : found->second;
}

void AveragedNetworkCommands::addMenusTo(QMenuBar& menuBar) {
    QMenu* averaged = menuBar.addMenu(QStringLiteral("&Averaged Network"));
    for (const char* name :
         {"Import (more) Networks from Folder", "Import another average network", "",
          "Save the top scored networks on disk", "Save top scored networks as an averaged network",
          "Sample Networks", "", "Average without weighting", "Local change best networks", "",
          "Export edges..."}) {
        if (name[0] == '\0') {
            averaged->addSeparator();
        } else {
            averaged->addAction(command(QString::fromUtf8(name)));
        }
    }
    QMenu* data = averaged->addMenu(QStringLiteral("Data"));
    data->addAction(command(QStringLiteral("ReEvaluateWithData")));
    QMenu* order = averaged->addMenu(QStringLiteral("Order"));
    order->addAction(command(QStringLiteral("Add Partial Order")));
    QMenu* accessory = averaged->addMenu(QStringLiteral("Accessory Functions"));
    accessory->addAction(command(QStringLiteral("Both parameters")));
    connect(averaged, &QMenu::aboutToShow, this, [this] { updateStates(); });
}

void AveragedNetworkCommands::updateStates() {
    CMatrixReprentDoc* document = document_();
    const bool idle = document != nullptr && !document->busy();
    const auto set = [this](const char* name, bool enabled) {
        command(QString::fromUtf8(name))->setEnabled(enabled);
    };
    const AveragedDocument* core = idle ? &document->core() : nullptr;
    set("Import (more) Networks from Folder", idle);
    set("Import another average network", core != nullptr && core->canImportAverageNetwork());
    set("Save the top scored networks on disk", core != nullptr && canWriteStoredNetworks(*core));
    set("Save top scored networks as an averaged network",
        core != nullptr && canWriteStoredNetworks(*core));
    set("Sample Networks", core != nullptr && canWriteStoredNetworks(*core));
    set("Average without weighting", core != nullptr && canAverageWithoutWeighting(*core));
    set("Local change best networks", false);
    set("Export edges...", core != nullptr && core->averaged().hasMatrix() && view_() != nullptr);
    set("ReEvaluateWithData", core != nullptr && canReEvaluate(*core));
    set("Add Partial Order", core != nullptr && canAddPartialOrder(*core));
    set("Both parameters", core != nullptr && canRunBothParameters(*core));
}

std::optional<double> AveragedNetworkCommands::askRangeToWrite() {
    if (document_()->core().selectedPrior() == -1) {
        return DBL_MAX;
    }
    const std::optional<double> value = askScoreRange_(window_, ScoreRangeMode::Range);
    if (!value) {
        return std::nullopt;
    }
    return scoreRangeOf(*value);
}

void AveragedNetworkCommands::importNetworksFromFolder() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr) {
        return;
    }
    const std::filesystem::path folder = chooseImportFolder(prompter_);
    if (!folder.empty()) {
        document->importNetworksFrom(window_, folder);
    }
    updateStates();
}

void AveragedNetworkCommands::importAnotherAverageNetwork() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !document->core().canImportAverageNetwork()) {
        return;
    }
    const std::filesystem::path path = chooseAverageNetworkFile(prompter_);
    if (!path.empty()) {
        document->core().importAverageNetworkFrom(path);
    }
    updateStates();
}

void AveragedNetworkCommands::saveTopNetworksOnDisk() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canWriteStoredNetworks(document->core())) {
        return;
    }
    const std::optional<double> range = askRangeToWrite();
    if (!range) {
        return;
    }
    const std::filesystem::path folder = chooseOutputFolder(prompter_, true);
    if (!folder.empty()) {
        saveTopNetworks(document->core(), folder, *range);
    }
}

void AveragedNetworkCommands::saveTopNetworksAsAveragedNetwork() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canWriteStoredNetworks(document->core())) {
        return;
    }
    const std::optional<double> range = askRangeToWrite();
    if (!range) {
        return;
    }
    const std::filesystem::path path = chooseMatrixSaveFile(prompter_);
    if (!path.empty()) {
        saveTopNetworksAsAveraged(document->core(), path, *range);
    }
}

void AveragedNetworkCommands::sampleNetworks() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canWriteStoredNetworks(document->core())) {
        return;
    }
    const std::optional<double> value = askScoreRange_(window_, ScoreRangeMode::Count);
    if (!value) {
        return;
    }
    const std::size_t count = sampleCountOf(*value);
    if (count == 0) {
        return;
    }
    if (document->core().store().size() < count) {
        // Refused before any folder is asked for ("Exceed maximum size").
        quillmap::sampleNetworks(document->core(), count, {});
        return;
    }
    const std::filesystem::path folder = chooseImportFolder(prompter_);
    if (!folder.empty()) {
        quillmap::sampleNetworks(document->core(), count, folder);
    }
}

void AveragedNetworkCommands::averageWithoutWeighting() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canAverageWithoutWeighting(document->core())) {
        return;
    }
    const std::filesystem::path folder = chooseImportFolder(prompter_);
    if (!folder.empty()) {
        quillmap::averageWithoutWeighting(document->core(), folder);
    }
    updateStates();
}

void AveragedNetworkCommands::reEvaluateWithData() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canReEvaluate(document->core())) {
        return;
    }
    const std::filesystem::path path = chooseTextFile(prompter_, "Open Database File");
    if (!path.empty()) {
        document->reEvaluateWithData(window_, path);
    }
    updateStates();
}

void AveragedNetworkCommands::addPartialOrder() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canAddPartialOrder(document->core())) {
        return;
    }
    const std::filesystem::path path = chooseTextFile(prompter_, "Open Ordering File");
    if (!path.empty()) {
        quillmap::addPartialOrder(document->core(), path);
    }
    updateStates();
}

void AveragedNetworkCommands::bothParameters() {
    CMatrixReprentDoc* document = document_();
    if (document == nullptr || !canRunBothParameters(document->core())) {
        return;
    }
    const std::filesystem::path out = chooseOutputFolder(prompter_, true);
    if (out.empty()) {
        return;
    }
    const std::filesystem::path learnFolder = chooseImportFolder(prompter_);
    if (!learnFolder.empty()) {
        quillmap::bothParameters(document->core(), learnFolder, out);
    }
    updateStates();
}

void AveragedNetworkCommands::exportEdges() {
    CMatrixReprentDoc* document = document_();
    CMatrixReprentView* view = view_();
    if (document == nullptr || view == nullptr || document->busy()) {
        return;
    }
    std::filesystem::path path = prompter_.chooseSaveFile(
        "Export edges",
        {{"Tab-separated edges(*.tsv)", "*.tsv"},
         {"Graphviz DOT(*.dot)", "*.dot"},
         {"GraphML(*.graphml)", "*.graphml"},
         {"Cytoscape SIF(*.sif)", "*.sif"}},
        "edges.tsv");
    if (path.empty()) {
        return;
    }
    if (!path.has_extension()) {
        path += ".tsv";
    }
    std::string extension = path.extension().string().substr(1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::optional<EdgeFormat> format = edgeFormatNamed(extension);
    if (!format) {
        prompter_.message(Severity::Error,
                          "Edges are written as .tsv, .dot, .graphml or .sif files.");
        return;
    }
    const std::string text = edgeListing(document->core().averaged(), view->threshold(), *format);
    if (!writeFileAtomically(path, [&text](std::ostream& out) { out << text; })) {
        prompter_.message(Severity::Error, "Fail to Save: can not open file " + path.string());
    }
}

}  // namespace quillmap
