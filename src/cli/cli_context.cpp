/*
 * Turns the outcome of a subcommand's body into an exit status, and reports an exception derived
 * from std::exception through the context's prompter instead of letting it leave the parser's
 * callback.
 */
#include "cli/cli_context.h"

#include "common/user_error.h"

namespace quillmap {

void runCommand(CliContext& context, const std::function<bool()>& body) {
    try {
        context.exitCode = body() ? 0 : 1;
    } catch (const UserError& error) {
        context.prompter.message(Severity::Error, error.what());
        context.exitCode = 1;
    } catch (const std::exception& error) {
        context.prompter.message(Severity::Error, std::string("quillmap: ") + error.what());
        context.exitCode = 1;
    }
}

}  // namespace quillmap
