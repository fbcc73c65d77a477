/*
 * Draws a network or an averaged network into a picture file from the command line, without a
 * window. The arguments are checked completely before the application object is made, and the
 * file's extension then decides the path: ".matrix" goes through renderAveraged, which can lay out
 * the nodes first, and anything else is read as a plain network. Errors go to standard error, with
 * status 2 for wrong usage and 1 for work that failed.
 */
#include "ui/render_command.h"

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "averaging/averaged_document.h"
#include "common/user_error.h"
#include "model/network_file.h"
#include "ui/number_locale.h"
#include "ui/averaged_graph_painter.h"
#include "ui/averaged_layout.h"
#include "ui/canvas_painter.h"
#include "ui/picture_export.h"

namespace quillmap {

namespace {

int usage() {
    std::cerr << "usage: quillmap-gui --render NET.bn|AVERAGED.matrix -o PICTURE.png|PICTURE.svg "
                 "[--scale N] [--threshold T] [--arrange]\n";
    return 2;
}

// Messages of the averaged-network reader go to standard error; nobody answers questions.
class RenderPrompter : public Prompter {
  public:
    void message(Severity, const std::string& text) override { std::cerr << text << '\n'; }
    // Prints the question and answers Cancel at once, so a run in a script never waits for input.
    Answer ask(QuestionKind, const std::string& text) override {
        std::cerr << text << '\n';
        return Answer::Cancel;
    }
    std::filesystem::path chooseExistingFile(const std::string&,
                                             const std::vector<FileFilter>&) override {
        return {};
    }
    std::filesystem::path chooseSaveFile(const std::string&, const std::vector<FileFilter>&,
                                         const std::string&) override {
        return {};
    }
    std::filesystem::path chooseFolder(const std::string&) override { return {}; }
};

// Draws an averaged network as its view shows it at threshold.
int renderAveraged(const std::string& file, const std::string& output, int scale,
                   double threshold, bool arrange) {
    RenderPrompter prompter;
    ApplicationState state;
    AveragedDocument document(prompter, state);
    if (!document.open(file)) {
        return 1;
    }
    EdgeRoutes routes;
    // Without a reference network the layout is skipped and the picture is still drawn, with the
    // routes left empty.
    if (arrange && document.reference() != nullptr) {
        const FontTextMeasure measure(canvasFont());
        const CanvasShapes shapes(measure);
        std::vector<EdgeRoute> drawn;
        // The layout is passed to the callback as a callable; here it simply runs on the current
        // thread, and its result is the callback's result.
        if (!arrangeAveragedNodes(
                document.averaged(), *document.reference(), threshold, shapes, {},
                [](const std::function<bool()>& layout) { return layout(); }, &drawn)) {
            std::cerr << file << ": the nodes could not be arranged\n";
            return 1;
        }
        const AveragedNetwork& averaged = document.averaged();
        // The routes refer to nodes by id, so they are given a lookup in the same averaged network
        // that is drawn below.
        routes.take(std::move(drawn), [&averaged](ElementId id) { return averaged.findNode(id); });
    }
    std::string reason;
    if (!writeAveragedPicture(document.averaged(), threshold, {}, output, scale, reason, nullptr,
                              &routes)) {
        std::cerr << output << ": " << reason << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> renderFromArguments(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    bool render = false;
    // "--render" may stand anywhere, as in "-o p.png --render a.bn". Without it nothing is parsed
    // or reported, and the caller can go on to other ways of starting.
    for (const std::string& argument : arguments) {
        render = render || argument == "--render";
    }
    if (!render) {
        return std::nullopt;
    }
    std::string network;
    std::string output;
    int scale = 1;
    double threshold = kDefaultThreshold;
    bool thresholdGiven = false;
    bool arrange = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option that needs a value but comes last matches no branch below and so ends in the
        // usage message.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--render" && hasValue) {
            network = arguments[++i];
        } else if ((argument == "-o" || argument == "--output") && hasValue) {
            output = arguments[++i];
        } else if (argument == "--scale" && hasValue) {
            // Text that is not a number becomes 0 here and is refused by the check for 1 to 16
            // after the loop.
            scale = std::atoi(arguments[++i].c_str());
        } else if (argument == "--arrange") {
            arrange = true;
        } else if (argument == "--threshold" && hasValue) {
            char* end = nullptr;
            const std::string& text = arguments[++i];
            // Runs before the application object exists, so the C library still has its initial
            // "C" locale and "0.5" is read with a point.
            threshold = std::strtod(text.c_str(), &end);
            // Refuses text without a number, trailing characters as in "0.5x", and values outside
            // 0 to 1. The negated comparison catches NaN too, for which both comparisons are
            // false.
            if (end == text.c_str() || *end != '\0' || !(threshold >= 0.0 && threshold <= 1.0)) {
                return usage();
            }
            thresholdGiven = true;
        } else {
            return usage();
        }
    }
    if (network.empty() || output.empty() || scale < 1 || scale > 16) {
        return usage();
    }
    const bool averaged = std::filesystem::path(network).extension() == ".matrix";
    // Threshold and arrangement apply to averaged networks alone; with any other file they are
    // refused rather than ignored.
    if ((thresholdGiven || arrange) && !averaged) {
        return usage();
    }
    // Pictures need fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be in the environment before the application object below is constructed, since
        // Qt reads it then; a platform chosen by the caller wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // Must come before either kind of file is read, as both branches below depend on it.
    useCNumberLocale();
    if (averaged) {
        return renderAveraged(network, output, scale, threshold, arrange);
    }
    std::unique_ptr<CanvasNet> net;
    try {
        // The reader reports bad input by throwing UserError, which becomes a message and status
        // 1; other exceptions are not caught here.
        net = readNetworkFile(network);
    } catch (const UserError& error) {
        std::cerr << network << ": " << error.what() << '\n';
        return 1;
    }
    std::string reason;
    // The empty selection means that no element is drawn as selected.
    if (!writePicture(*net, {}, output, scale, reason)) {
        std::cerr << output << ": " << reason << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quillmap
