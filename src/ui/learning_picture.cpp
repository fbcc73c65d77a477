/*
 * Shows a learning run in the real dialog for a few seconds and saves a picture of that dialog as
 * a PNG. The arguments are parsed first; then the network is opened, its ids are compacted and the
 * data is bound, in that order, and a failure in any of these steps ends with status 1 before a
 * dialog exists. A timer in the event loop takes the picture and cancels the run, and the flag it
 * sets decides the exit status after the run's folder has been removed.
 */
#include "ui/learning_picture.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/unattended_prompter.h"
#include "editing/network_document.h"
#include "model/network_edits.h"
#include "ui/dialogs/computation_dialog.h"
#include "ui/dialogs/qt_prompter.h"
#include "ui/number_locale.h"

namespace quillmap {

namespace {

int usage() {
    std::cerr << "usage: quillmap-gui --learning-picture NET.bn DATA.txt -o PICTURE.png "
                 "[--seconds N]\n";
    return 2;
}

std::filesystem::path makeRunFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmap-learning-picture-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so afterwards the string is the name of the
    // folder just created.
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace

std::optional<int> learningPictureFromArguments(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments.front() != "--learning-picture") {
        return std::nullopt;
    }
    std::string network;
    std::string data;
    std::string output;
    int seconds = 20;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Both values must be present: with "--learning-picture a.bn d.txt -o p.png", i = 0 takes
        // arguments 1 and 2, and the next turn starts at "-o" with i = 3.
        if (argument == "--learning-picture" && i + 2 < arguments.size()) {
            network = arguments[++i];
            data = arguments[++i];
        } else if ((argument == "-o" || argument == "--output") && i + 1 < arguments.size()) {
            output = arguments[++i];
        } else if (argument == "--seconds" && i + 1 < arguments.size()) {
            // Text without a leading number gives 0, which the range check below turns into the
            // usage message.
            seconds = std::atoi(arguments[++i].c_str());
        } else {
            return usage();
        }
    }
    if (network.empty() || data.empty() || output.empty() || seconds < 1 || seconds > 3600 ||
        std::filesystem::path(output).extension() != ".png") {
        return usage();
    }
    // The dialog needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt picks its platform while the application object is constructed, so this must come
        // first; a value already set by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    useCNumberLocale();
    // Nobody is there to answer: messages go to the error stream, questions are answered Yes
    // (the run's folder is a fresh temporary one) and no file is chosen.
    UnattendedPrompter prompter(Answer::Yes, &std::cerr);
    NetworkDocument document(prompter);
    if (!document.open(network)) {
        return 1;
    }
    if (!compactIds(*document.network())) {
        std::cerr << network << ": the node ids cannot be compacted\n";
        return 1;
    }
    if (document.loadDataCasesFrom(data) != NetworkDocument::LoadResult::Loaded) {
        std::cerr << data << ": the data could not be bound and estimated\n";
        return 1;
    }
    const std::filesystem::path folder = makeRunFolder();
    if (folder.empty()) {
        std::cerr << "cannot make a temporary folder for the run\n";
        return 1;
    }

    ComputationOptions options;
    options.settings.cancelInterval = std::chrono::milliseconds(1000);
    options.settings.seed = 3;
    options.liveViewInterval = std::chrono::milliseconds(250);
    options.continuePreviousWork = false;
    options.outputFolder = folder;
    bool saved = false;
    {
        // The dialog has a block of its own so that it is destroyed before its output folder is
        // removed.
        ComputationDialog dialog(*document.network(), RunMode::GreedyLearning, prompter, options);
        dialog.resize(760, 640);
        dialog.show();
        QObject::connect(&dialog, &QDialog::finished, &application, &QApplication::quit);
        dialog.startWith(QStringLiteral("10"));
        // With the dialog as context the timer is dropped if the dialog goes first. The limit of
        // 3600 seconds gives 3600000 ms, which fits an int.
        QTimer::singleShot(seconds * 1000, &dialog, [&] {
            saved = dialog.grab().save(toQString(output), "PNG");
            if (dialog.cancelButton()->isEnabled()) {
                dialog.cancelButton()->click();
            }
        });
        // A dialog that has already closed has sent its finished signal, and a quit sent before
        // the loop runs has no effect, so the loop must not be entered then.
        if (dialog.isVisible()) {
            QApplication::exec();
        }
    }
    std::error_code error;
    // The error_code form does not throw, so a folder that cannot be removed leaves the exit
    // status alone.
    std::filesystem::remove_all(folder, error);
    // Also false when the dialog closed before the timer fired, so status 0 means that the picture
    // was written.
    if (!saved) {
        std::cerr << "cannot write " << output << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quillmap
