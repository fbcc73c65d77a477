#pragma once

namespace CLI {
class App;
}

namespace quillmap {

struct CliContext;

// Each area of the tool registers its subcommands here.
void addNetworkCommands(CLI::App& app, CliContext& context);    // network_commands.cpp
void addClimbCommand(CLI::App& app, CliContext& context);       // climb_command.cpp
void addLearningCommands(CLI::App& app, CliContext& context);   // learning_commands.cpp
void addAveragingCommands(CLI::App& app, CliContext& context);  // averaging_commands.cpp
void addLayoutCommand(CLI::App& app, CliContext& context);      // layout_command.cpp
void addClusterCommands(CLI::App& app, CliContext& context);    // cluster_commands.cpp

}  // namespace quillmap
