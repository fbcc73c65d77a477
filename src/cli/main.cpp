// quillmap: the command-line tool for headless and batch work.
#include <CLI/CLI.hpp>

#include "cli/cli_context.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Quillmap: learn, score and average Bayesian networks over gene-expression data"};
    app.require_subcommand(1);
    quillmap::CliContext context;
    quillmap::addNetworkCommands(app, context);
    quillmap::addClimbCommand(app, context);
    quillmap::addLearningCommands(app, context);
    quillmap::addAveragingCommands(app, context);
    quillmap::addLayoutCommand(app, context);
    quillmap::addClusterCommands(app, context);
    try {
        // Subcommand callbacks run inside parse, so the command's work is over before
        // context.exitCode is read below.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help also arrives as a ParseError, with exit code 0; every nonzero CLI11
        // code is reduced to 1.
        return app.exit(error) == 0 ? 0 : 1;
    }
    return context.exitCode;
}
