/*
 * Starts the quillmap binary with fork and execv, sends its output to two files in the given
 * folder, waits for it and returns the exit code with the contents of both files. Files take the
 * place of pipes, so the child cannot block on a full pipe while the parent waits.
 */
#include "run_quillmap.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace quillmap::testing {

CommandResult runQuillmap(const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder) {
    const std::filesystem::path outFile = folder / ".stdout";
    const std::filesystem::path errFile = folder / ".stderr";
    std::vector<std::string> argv{QUILLMAP_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The pointers refer to the strings in argv, so argv must not change from here until execv;
    // the closing null pointer marks the end of the list.
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // Both files are opened before chdir, so a relative folder still resolves from the
        // parent's working directory.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // parent, which would print test output twice.
        if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    CommandResult result;
    int status = 0;
    // If fork fails or a signal ends the child, exitCode keeps its -1, which no normal exit can
    // produce.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    // Removed so that a test looking through its folder finds just what the command wrote.
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}

std::filesystem::path examplesDir() {
    return QUILLMAP_EXAMPLES_DIR;
}

}  // namespace quillmap::testing
