// quillmap-gui: the desktop application. Started as "quillmap-gui [FILE.bn | FILE.matrix]", or
// with --render to draw a network into a picture without a window, or with --learning-picture to
// picture the learning dialog during a short run.
#include <QApplication>
#include <chrono>

#include "common/application_state.h"
#include "common/random.h"
#include "ui/cmain_frame.h"
#include "ui/dialogs/qt_prompter.h"
#include "ui/number_locale.h"
#include "ui/learning_picture.h"
#include "ui/render_command.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = quillmap::renderFromArguments(argc, argv)) {
        return *status;
    }
    if (const std::optional<int> status = quillmap::learningPictureFromArguments(argc, argv)) {
        return *status;
    }
    QApplication application(argc, argv);
    quillmap::useCNumberLocale();
    QApplication::setApplicationName(QStringLiteral("Quillmap v1.0"));
    quillmap::seedThreadRandom(static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    quillmap::ApplicationState state;
    quillmap::QtPrompter prompter;
    quillmap::CMainFrame frame(prompter, state, quillmap::applicationDialogs());
    frame.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        if (!frame.openDocumentFile(arguments.at(1))) {
            return 1;
        }
    } else {
        frame.newNetworkDocument();
    }
    return QApplication::exec();
}
