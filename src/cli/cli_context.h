#pragma once

#include <functional>
#include <iostream>

#include "cli/cli_prompter.h"
#include "common/application_state.h"

namespace quillmap {

// What every subcommand shares: the prompter, the application state and the exit status.
struct CliContext {
    CliPrompter prompter{std::cerr};
    ApplicationState state;
    int exitCode = 0;
};

// Runs a subcommand's body: a UserError or any other failure is reported on standard error and
// gives exit status 1; so does a body that returns false.
void runCommand(CliContext& context, const std::function<bool()>& body);

}  // namespace quillmap
