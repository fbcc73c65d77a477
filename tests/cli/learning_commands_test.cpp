/*
 * Runs the learn and randomize commands as real processes and checks the output folder they leave.
 * Example prepares a directory with a network and builds the learn arguments; expectWellFormed
 * then reads the whole folder back, and summaryBest takes a score from the printed summary.
 * Between them the tests end runs by time limit and by signal, continue a finished folder, compare
 * runs with equal seeds and check the exact text of refusals. Tests that stop a run early ask for
 * far more jobs than the time allows, so the stop is what ends it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "model/network_file.h"
#include "run_quillmap.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::examplesDir;
using testing::readFile;
using testing::runQuillmap;
namespace fs = std::filesystem;

// Counts newline characters, so a last line without one is not counted: "a\nb\n" gives 2, "a\nb"
// gives 1.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every network file of the output folder reads back with the network's nodes, and each prior
// folder's tracking file has one line per network file.
void expectWellFormed(const fs::path& out, std::size_t nodes) {
    // Counted so that a folder without a single network cannot pass merely because the loop had
    // nothing to check.
    std::size_t networks = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.path().extension() == ".bn") {
            ++networks;
            // A file that cannot be read throws. Catching that here reports it with its path and
            // lets the loop go on to the remaining files.
            EXPECT_NO_THROW({
                EXPECT_EQ(readNetworkFile(entry.path())->nodeCount(), nodes) << entry.path();
            }) << entry.path();
        }
        // No temporary file may be left over. The test looks at the whole path, so the output
        // folder itself must not lie below a directory with ".tmp-" in its name.
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    EXPECT_GT(networks, 0u);
    for (const char* prior : {"~prior=0", "~prior=5"}) {
        std::size_t files = 0;
        // Looks at this folder alone, not below it. If the prior folder is missing, the iterator
        // throws and the test fails.
        for (const auto& entry : fs::directory_iterator(out / prior)) {
            files += entry.path().extension() == ".bn" ? 1 : 0;
        }
        EXPECT_EQ(lineCount(readFile(out / prior / "~tracking.txt")), files) << prior;
    }
}

// A temporary directory with net.bn made from one of the example data files. The caller states the
// node count, 6 for tiny.txt and 30 for expression_sample.txt, and the tests compare the networks
// they read back with it.
struct Example {
    Example(const char* dataFile, std::size_t nodeCount)
        : data((examplesDir() / dataFile).string()), nodes(nodeCount) {
        // A fatal ASSERT cannot be used in a constructor, so a failed set-up is recorded here and
        // the test still goes on.
        EXPECT_EQ(runQuillmap({"new-network", "--data", data, "-o", "net.bn"}, dir.path()).exitCode,
                  0);
    }
    // Builds the arguments without starting anything, so the same list serves runQuillmap and the
    // hand-made fork below. The extra options go after the seven fixed strings: learn({"--seed",
    // "1"}) has nine. Output goes to "out", which the tests look up under dir.
    std::vector<std::string> learn(std::vector<std::string> more) const {
        std::vector<std::string> arguments{"learn", "--network", "net.bn", "--data",
                                           data,    "--out",     "out"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    testing::TempDir dir;
    std::string data;
    std::size_t nodes;
};

TEST(LearnCommand, ARunWithinItsTimeLimitLeavesACompleteFolder) {
    Example e("tiny.txt", 6);
    const auto result = runQuillmap(
        e.learn({"--jobs-per-prior", "2", "--time-limit", "2s", "--seed", "1", "--threads", "2"}),
        e.dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The reason after the tab is left open, since either the job count or the time limit may end
    // this run.
    EXPECT_NE(result.out.find("ended\t"), std::string::npos) << result.out;
    const fs::path out = e.dir.path() / "out";
    EXPECT_EQ(readFile(out / "~climb0.txt").rfind("counter_prior0_search=0\n\t", 0), 0u);
    EXPECT_EQ(readFile(out / "~bothgood.txt")
                  .rfind("the following networks are high scoring in both prior parameter "
                         "setting:\nrank cutoff:0.1\n",
                         0),
              0u);
    for (const char* name :
         {"~climb5.txt", "~change0.txt", "~change5.txt", "~debug.txt", "10", "8", "6", "4", "2"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
    // What repeats the run: its seed and its re-estimation policy (each move at six genes).
    EXPECT_EQ(readFile(out / "~run.txt"),
              "seed\t1\nreestimate\teach-move\nmax-parents\tunlimited\nmax-family-cells\t4096\n");
    expectWellFormed(out, e.nodes);

    // Continuing imports the networks and goes on in the same folder.
    const auto again =
        runQuillmap(e.learn({"--continue", "--yes", "--jobs-per-prior", "2", "--time-limit", "1s"}),
                    e.dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // With --yes the question is still printed, together with its answer, instead of waiting for
    // input.
    EXPECT_NE(again.err.find("The directory ~prior=0 will be rewritten. Can the process delete "
                             "those files? -> yes"),
              std::string::npos)
        << again.err;
    // Checks the rewritten folder again: a network left from the first run without a line in the
    // new tracking file would upset the count.
    expectWellFormed(out, e.nodes);
}

// With --orient-first the settings file says so in a line of its own after the others.
TEST(LearnCommand, OrientFirstIsRecordedWithTheRun) {
    Example e("tiny.txt", 6);
    const auto result = runQuillmap(e.learn({"--orient-first", "--jobs-per-prior", "2",
                                             "--time-limit", "2s", "--seed", "1", "--threads",
                                             "1"}),
                                    e.dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path out = e.dir.path() / "out";
    // The first four lines equal those of a run without the option, and the test above shows that
    // such a run has no fifth line.
    EXPECT_EQ(readFile(out / "~run.txt"),
              "seed\t1\nreestimate\teach-move\nmax-parents\tunlimited\nmax-family-cells\t4096\n"
              "orient-first\tyes\n");
    expectWellFormed(out, e.nodes);
}

// Forks by hand because the test needs the process id while the run is still going. With a million
// jobs per prior the run is not expected to finish by itself, so a clean exit has to come from the
// signal.
TEST(LearnCommand, SigtermStopsTheRunCleanly) {
    Example e("expression_sample.txt", 30);
    const fs::path out = e.dir.path() / "out";
    std::vector<std::string> argv{QUILLMAP_BINARY};
    for (std::string& argument : e.learn({"--jobs-per-prior", "1000000", "--threads", "2"})) {
        argv.push_back(std::move(argument));
    }
    std::vector<char*> pointers;
    // Taken only once argv is complete. Another push_back could move the strings and leave these
    // pointers dangling.
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    // execv finds the end of the argument list by this null pointer.
    pointers.push_back(nullptr);
    const fs::path stdoutFile = e.dir.path() / "stdout.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes only plain system calls up to execv; the strings and pointers it needs were
    // built before the fork.
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int output = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("/dev/null", O_WRONLY);
        // _exit leaves without running exit handlers or flushing buffers copied from the test
        // process. Status 127 then fails the exit check in the parent.
        if (in < 0 || output < 0 || err < 0 || ::chdir(e.dir.path().c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // Started with the stop signals blocked, as some launchers and test runners start
        // their children: the run must still take SIGTERM as a stop.
        sigset_t blocked;
        // The signal mask survives execv, so the program starts with both signals blocked.
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    // Signal once the run has restarted a few greedy jobs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Polls the log until the counter shows 3. After two minutes the loop gives up without
    // failing, and the checks further down decide.
    while (readFile(out / "~climb0.txt").find("counter_prior0_search=3") == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Twice at once, as `timeout` sends it (to its child and to its process group): one
    // request to stop, not a second signal that ends the process.
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    // Succeeds even if the first signal has already ended the child, because its process id stays
    // valid until waitpid collects it.
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // With WNOHANG, waitpid returns 0 while the child is still running and fills in status only
    // once it has ended.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // A run that hangs is killed and collected before the test fails, so no process outlives
        // the test.
        if (std::chrono::steady_clock::now() > killAt) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the run did not stop on SIGTERM";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The exit status below has a meaning only if the process exited by itself. Had the signal
    // killed it, WIFEXITED would be false.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readFile(stdoutFile).find("ended\tsignal"), std::string::npos);
    // The final checkpoint: a status line after the header; the greedy candidates of a run
    // stopped in Phase I are kept as "~climb" files with their tracking lines.
    EXPECT_EQ(lineCount(readFile(out / "~bothgood.txt")), 5u);
    EXPECT_TRUE(fs::exists(out / "~prior=0/~tracking.txt"));
    EXPECT_TRUE(fs::exists(out / "~prior=0/~climb0_0.bn"));
    // The first tracking line must belong to the first greedy candidate, whose numbering starts at
    // 0.
    EXPECT_EQ(readFile(out / "~prior=0/~tracking.txt").rfind("~climb0_0\t0\t", 0), 0u);
    // Stopping in the middle of the work must not leave a half-written temporary file behind.
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// The best score of a prior from the summary on standard output.
double summaryBest(const std::string& out, const std::string& prior) {
    // The tab on each side of the number makes the match exact, so prior 5 is not found in a
    // longer number such as 50.
    const std::string line = "prior\t" + prior + "\t";
    const std::size_t start = out.find(line);
    // Searching from the prior's own line skips the best score of a prior printed before it.
    const std::size_t best = out.find("\tbest\t", start);
    // The function returns a double, so a fatal ASSERT cannot be used here. The whole output is
    // shown on failure.
    EXPECT_NE(start, std::string::npos) << out;
    EXPECT_NE(best, std::string::npos) << out;
    // "\tbest\t" is six characters long, so the number starts at best + 6. stod stops at the first
    // character that is not part of a number and ignores the rest of the summary.
    return std::stod(out.substr(best + 6));
}

// Two runs in one folder: the first is cut off by its time limit, the second imports what the
// first saved and must not end up worse.
TEST(LearnCommand, ARunStoppedInPhaseOneKeepsItsGreedyResultsAndContinuesFromThem) {
    Example e("expression_sample.txt", 30);
    const fs::path out = e.dir.path() / "out";
    const auto first = runQuillmap(
        e.learn({"--jobs-per-prior", "1000000", "--time-limit", "3s", "--seed", "4"}),
        e.dir.path());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const char* prior : {"0", "5"}) {
        const std::string p = prior;
        EXPECT_TRUE(fs::exists(out / ("~prior=" + p) / ("~climb" + p + "_0.bn"))) << p;
    }
    expectWellFormed(out, e.nodes);

    // Another seed and a shorter limit, so matching the earlier best does not come from simply
    // repeating the first run.
    const auto again = runQuillmap(e.learn({"--continue", "--yes", "--jobs-per-prior", "1000000",
                                            "--time-limit", "1s", "--seed", "5"}),
                                   e.dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // A higher score is better, and equal is enough when the short run finds no improvement: after
    // -100, both -100 and -99 pass and -101 fails.
    for (const char* prior : {"0", "5"}) {
        // The imported candidates carry the earlier best on; they are on disk again.
        EXPECT_GE(summaryBest(again.out, prior), summaryBest(first.out, prior)) << prior;
        const std::string p = prior;
        EXPECT_TRUE(fs::exists(out / ("~prior=" + p) / ("~climb" + p + "_0.bn"))) << p;
    }
    expectWellFormed(out, e.nodes);
}

// Asks for three networks and expects three for each of the two priors, each with a line in that
// prior's "~random" file.
TEST(RandomizeCommand, SavesTheRequestedNetworksPerPrior) {
    Example e("tiny.txt", 6);
    const auto result = runQuillmap({"randomize", "--network", "net.bn", "--data", e.data, "--out",
                                     "out", "--count", "3", "--seed", "9"},
                                    e.dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path out = e.dir.path() / "out";
    for (const char* prior : {"0", "5"}) {
        const std::string p = prior;
        EXPECT_EQ(lineCount(readFile(out / ("~random" + p + ".txt"))), 3u);
        // These files are numbered from 1, unlike the "~climb" files, which start at 0.
        for (const char* k : {"1", "2", "3"}) {
            const fs::path file = out / ("~prior=" + p) / ("~random" + p + "_" + k + ".bn");
            EXPECT_EQ(readNetworkFile(file)->nodeCount(), e.nodes) << file;
        }
    }
    // randomize does not climb, so it must not create the greedy log that learn writes.
    EXPECT_FALSE(fs::exists(out / "~climb0.txt"));
}

// Every file below folder with its content, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    // A map is ordered by key, so two folders compare equal whatever order the file system lists
    // their entries in.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are passed over, so an empty one does not show up in the result.
        if (entry.is_regular_file()) {
            // Paths relative to the folder let outputs in differently named folders be compared
            // directly.
            files[fs::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

// Each prior setting's random networks come one after another from seeds of their own, so the
// thread count does not change what a seed writes.
TEST(RandomizeCommand, TheSameSeedWritesTheSameFilesOnAnyNumberOfThreads) {
    Example e("tiny.txt", 6);
    // Every call writes to a folder of its own, so no run meets files of another. The result is
    // the complete content of that folder.
    const auto randomize = [&](const char* out, const char* threads, const char* seed) {
        const auto result =
            runQuillmap({"randomize", "--network", "net.bn", "--data", e.data, "--out", out,
                         "--count", "3", "--threads", threads, "--seed", seed},
                        e.dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return filesBelow(e.dir.path() / out);
    };
    const auto one = randomize("one", "1", "9");
    // Three networks per prior setting, both "~random" files, "~debug.txt" and "~run.txt".
    EXPECT_EQ(one.size(), 2u * 3u + 4u);
    // Equality covers file names and contents, "~run.txt" and "~debug.txt" included, so none of
    // these files may contain the thread count, the folder name or a time.
    EXPECT_EQ(randomize("three", "3", "9"), one);
    // A different seed has to change at least one file; otherwise the equality above would say
    // nothing about the seed.
    EXPECT_NE(randomize("other", "1", "10"), one);
}

// Checks exit code and the exact error text for bad option values, then for a folder that holds
// networks over other genes.
TEST(LearnCommand, RefusesInvalidInput) {
    Example e("tiny.txt", 6);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Apart from the one bad value, the arguments in each case are valid, so the message can only
    // be about that value. The numeric cases test the edges of the range: 0 is one below the
    // smallest allowed value, and 16777217 is one above the largest.
    for (const Case& c : std::vector<Case>{
             {e.learn({"--threshold", "50"}), "Input is not valid\n"},
             {e.learn({"--threshold", "abc"}), "Input is not valid\n"},
             {e.learn({"--time-limit", "soon"}),
              "not a duration: soon (use for example 30s, 10m, 2h or seconds)\n"},
             {e.learn({"--reestimate", "never"}),
              "--reestimate: never not in {each-move,converged}\nRun with --help for more "
              "information.\n"},
             {e.learn({"--max-parents", "0"}),
              "--max-parents: Value 0 not in range 1 to 1000000\nRun with --help for more "
              "information.\n"},
             {e.learn({"--max-parents", "two"}),
              "--max-parents: Value two not in range 1 to 1000000\nRun with --help for more "
              "information.\n"},
             {e.learn({"--max-family-cells", "0"}),
              "--max-family-cells: Value 0 not in range 1 to 16777216\nRun with --help for more "
              "information.\n"},
             {e.learn({"--max-family-cells", "-4096"}),
              "--max-family-cells: Value -4096 not in range 1 to 16777216\nRun with --help for "
              "more information.\n"},
             {e.learn({"--max-family-cells", "16777217"}),
              "--max-family-cells: Value 16777217 not in range 1 to 16777216\nRun with --help "
              "for more information.\n"},
             {{"climb", "--network", "net.bn", "--data", e.data, "-o", "out.bn",
               "--max-family-cells", "lots"},
              "--max-family-cells: Value lots not in range 1 to 16777216\nRun with --help for "
              "more information.\n"},
             {{"randomize", "--network", "net.bn", "--data", e.data, "--out", "out", "--count",
               "0"},
              "Input is not valid\n"},
         }) {
        const auto result = runQuillmap(c.arguments, e.dir.path());
        // The expected text is printed on failure to show which case it was.
        EXPECT_EQ(result.exitCode, 1) << c.error;
        EXPECT_EQ(result.err, c.error);
    }
    // Continuing from networks over other genes.
    Example other("expression_sample.txt", 30);
    // Lays out the folder as an earlier run would leave it, with one saved network inside a prior
    // folder. That network has 30 genes, while the run below uses the six of tiny.txt.
    fs::create_directories(e.dir.path() / "previous" / "~prior=0");
    fs::copy_file(other.dir.path() / "net.bn", e.dir.path() / "previous/~prior=0/~change0_0.bn");
    // Runs without --yes. Since standard error must hold the import message alone, the refusal has
    // to come before any question about deleting files.
    const auto result = runQuillmap({"learn", "--network", "net.bn", "--data", e.data, "--out",
                                     "previous", "--continue", "--time-limit", "1s"},
                                    e.dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Fail to import, networks are not the same\n");
}

}  // namespace
}  // namespace quillmap
