#include "ui/dialog_services.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <atomic>

#include "learning/learning_run.h"
#include "learning/result_channel.h"
#include "learning/run_driver.h"
#include "learning/worker_threads.h"
#include "model/network_edits.h"
#include "ui/cvuko_doc.h"

namespace quillmap {

namespace {

// A plain form for the node's properties, used until the full property dialog is wired in.
bool basicNodeDialog(QWidget* parent, NodeProperties& values, bool clusterNode) {
    QDialog dialog(parent);
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(QString::fromStdString(values.name));
    name->setMaxLength(256);
    auto* states = new QComboBox;
    states->setEditable(true);
    states->addItems({QStringLiteral("down,constant,up"), QStringLiteral("active, inactive")});
    states->setEditText(QString::fromStdString(values.statesText));
    auto* limits = new QComboBox;
    limits->setEditable(true);
    limits->addItems({QStringLiteral("-1,1"), QStringLiteral("0.5,2")});
    limits->setEditText(QString::fromStdString(values.limitsText));
    auto* types = new QButtonGroup(&dialog);
    auto* typeBox = new QVBoxLayout;
    const char* typeNames[] = {"log2 (expression)", "expression", "string", "continuous value"};
    for (int type = 0; type < 4; ++type) {
        auto* button = new QRadioButton(QString::fromUtf8(typeNames[type]));
        types->addButton(button, type);
        typeBox->addWidget(button);
        button->setEnabled(!clusterNode || type == 0);
    }
    const int shownType = values.dataType >= 0 && values.dataType < 4 ? values.dataType : 0;
    types->button(shownType)->setChecked(true);
    auto* root = new QCheckBox(QStringLiteral("Root Node"));
    root->setChecked(values.rootNode);
    auto* leaf = new QCheckBox(QStringLiteral("Leaf Node"));
    leaf->setChecked(values.leafNode);
    form->addRow(QStringLiteral("Node Name"), name);
    form->addRow(QStringLiteral("Node State"), states);
    form->addRow(QStringLiteral("Discritization Limit"), limits);
    form->addRow(root, leaf);
    form->addRow(QStringLiteral("State Data Type"), typeBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    values.name = name->text().toStdString();
    values.statesText = states->currentText().toStdString();
    values.limitsText = limits->currentText().toStdString();
    values.dataType = types->checkedId();
    values.rootNode = root->isChecked();
    values.leafNode = leaf->isChecked();
    return true;
}

// A learning run with a minimal modal progress window: the run is driven on this thread, which
// keeps the window responsive between its waits; Cancel requests the stop.
void basicLearningRun(QWidget* parent, CVukoDoc& document, RunMode mode) {
    CanvasNet* net = document.network();
    if (net == nullptr) {
        return;
    }
    if (!net->idsCompact() && !compactIds(*net)) {
        document.prompter().message(Severity::Error, "the node ids cannot be compacted");
        return;
    }
    bool ok = false;
    const QString label = mode == RunMode::GreedyLearning
                              ? QStringLiteral("Threshold percentage:")
                              : QStringLiteral("Random networks per prior setting:");
    const int number = QInputDialog::getInt(parent, QStringLiteral("Learning"), label,
                                            mode == RunMode::GreedyLearning ? 10 : 10, 1, 1000000,
                                            1, &ok);
    if (!ok) {
        return;
    }
    ResultChannel results;
    WorkerThreads threads(results, 2);
    LearningRun run(*net, mode, document.prompter(), threads);
    StartRequest request;
    request.typedNumber = std::to_string(number);
    if (run.start(request) != StartOutcome::Started) {
        return;
    }
    QDialog window(parent);
    window.setWindowTitle(QString::fromStdString(run.caption()));
    window.setModal(true);
    auto* layout = new QVBoxLayout(&window);
    auto* status = new QLabel(QString::fromStdString(run.statusText()));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    layout->addWidget(status);
    layout->addWidget(cancel);
    std::atomic<bool> stopRequest{false};
    QObject::connect(cancel, &QPushButton::clicked, &window, [&] { stopRequest = true; });
    window.show();
    DriveOptions options;
    options.stopRequest = &stopRequest;
    options.progressInterval = std::chrono::milliseconds(200);
    options.pollInterval = std::chrono::milliseconds(50);
    options.progress = [&](const LearningRun& current, DriveOptions::Duration) {
        status->setText(QString::fromStdString(current.statusText()));
        QApplication::processEvents();
    };
    driveRun(run, results, options);
}

}  // namespace

DialogServices applicationDialogs() {
    DialogServices services;
    services.editNodeProperties = basicNodeDialog;
    services.editCpd = [](QWidget*, BnNode&, bool) { return false; };
    services.runLearning = basicLearningRun;
    return services;
}

}  // namespace quillmap
