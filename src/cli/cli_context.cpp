#include "cli/cli_context.h"

#include <chrono>
#include <memory>

#include "common/user_error.h"

namespace quillmap {

DataSet::ReadProgress dataReadingProgress(const std::filesystem::path& path) {
    constexpr std::uintmax_t kLargeFile = 32u << 20;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < kLargeFile) {
        return {};
    }
    struct State {
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        bool reportedEnd = false;
    };
    auto state = std::make_shared<State>();
    return [path, size, state](std::uint64_t bytes) {
        const auto now = std::chrono::steady_clock::now();
        const bool end = bytes >= size && !state->reportedEnd;
        if (now - state->last >= std::chrono::seconds(2) || end) {
            state->last = now;
            state->reportedEnd = state->reportedEnd || end;
            std::cerr << "reading " << path.filename().string() << ": " << (bytes >> 20) << " of "
                      << (size >> 20) << " MiB\n";
        }
        return true;
    };
}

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
