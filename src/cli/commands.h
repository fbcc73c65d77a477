#pragma once

namespace CLI {
class App;
}

namespace quillmap {

struct CliContext;

// Each area of the tool registers its subcommands here.
void addNetworkCommands(CLI::App& app, CliContext& context);

}  // namespace quillmap
