#include "ui/render_command.h"

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/user_error.h"
#include "model/network_file.h"
#include "ui/number_locale.h"
#include "ui/picture_export.h"

namespace quillmap {

namespace {

int usage() {
    std::cerr << "usage: quillmap-gui --render NET.bn -o PICTURE.png|PICTURE.svg [--scale N]\n";
    return 2;
}

}  // namespace

std::optional<int> renderFromArguments(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    bool render = false;
    for (const std::string& argument : arguments) {
        render = render || argument == "--render";
    }
    if (!render) {
        return std::nullopt;
    }
    std::string network;
    std::string output;
    int scale = 1;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--render" && hasValue) {
            network = arguments[++i];
        } else if ((argument == "-o" || argument == "--output") && hasValue) {
            output = arguments[++i];
        } else if (argument == "--scale" && hasValue) {
            scale = std::atoi(arguments[++i].c_str());
        } else {
            return usage();
        }
    }
    if (network.empty() || output.empty() || scale < 1 || scale > 16) {
        return usage();
    }
    // An averaged network would otherwise be read as a network file and refused as a broken one.
    if (std::filesystem::path(network).extension() == ".matrix") {
        std::cerr << network << ": --render draws network (.bn) files; averaged networks "
                                 "(.matrix) are not drawn yet\n";
        return 1;
    }
    // Pictures need fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    useCNumberLocale();
    std::unique_ptr<CanvasNet> net;
    try {
        net = readNetworkFile(network);
    } catch (const UserError& error) {
        std::cerr << network << ": " << error.what() << '\n';
        return 1;
    }
    std::string reason;
    if (!writePicture(*net, {}, output, scale, reason)) {
        std::cerr << output << ": " << reason << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quillmap
