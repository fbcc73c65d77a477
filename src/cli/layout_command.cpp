// "quillmap layout": lays a network's nodes out in layers along its edges.
#include <CLI/CLI.hpp>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/user_error.h"
#include "layout/layered_layout.h"
#include "model/network_file.h"

namespace quillmap {

// The network is arranged in memory and written to the output path, so the input file keeps its
// contents unless both options name the same file.
void addLayoutCommand(CLI::App& app, CliContext& context) {
    struct Options {
        std::string network, out;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "layout", "Arrange a network's nodes in layers along its edges (Graphviz dot)");
    command->add_option("network", options->network, "network file (.bn)")->required();
    command->add_option("-o,--output", options->out, "network file to write (.bn)")->required();
    command->callback([&context, options] {
        runCommand(context, [&] {
            std::unique_ptr<CanvasNet> net = readNetworkFile(options->network);
            // A failed arrangement throws before anything is written, which leaves an existing
            // output file as it was.
            if (!arrangeLayered(*net)) {
                throw UserError("the nodes of " + options->network + " could not be arranged");
            }
            if (!writeFileAtomically(options->out,
                                     [&](std::ostream& out) { writeNetwork(out, *net); })) {
                throw UserError("cannot write " + options->out);
            }
            // Failures leave this body as exceptions, so its one return value is true, which
            // runCommand turns into status 0.
            return true;
        });
    });
}

}  // namespace quillmap
