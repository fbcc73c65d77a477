// Whole learning runs over three MPI ranks: rank 0 the controller, ranks 1 and 2 the workers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "model/canvas_node.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "support/temp_dir.h"

namespace quillmap {
namespace {

using testing::readFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A started process: its id, and where its output goes.
struct Started {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
};

// Starts the arguments (no shell) in folder under `timeout`, with marker in its environment so
// that its ranks can be found among the machine's processes.
Started start(const std::vector<std::string>& arguments, const fs::path& folder,
              const std::string& seconds = "60") {
    Started started{-1, folder / ".stdout", folder / ".stderr"};
    std::vector<std::string> argv{QUILLMAP_TIMEOUT, seconds};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    const std::string marker = "QUILLMAP_TEST_FOLDER=" + folder.string();
    started.pid = ::fork();
    if (started.pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::putenv(const_cast<char*>(marker.c_str()));
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return started;
}

// The exit status (128 + signal when killed).
int wait(const Started& started) {
    int status = 0;
    if (::waitpid(started.pid, &status, 0) != started.pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

Finished run(const std::vector<std::string>& arguments, const fs::path& folder) {
    const Started started = start(arguments, folder);
    Finished finished;
    finished.status = wait(started);
    finished.out = readFile(started.out);
    finished.err = readFile(started.err);
    return finished;
}

std::vector<std::string> mpirun(std::vector<std::string> quillmapArguments,
                                std::vector<std::string> mpirunOptions = {},
                                const std::string& ranks = "3") {
    std::vector<std::string> argv{QUILLMAP_MPIRUN, "-n", ranks, "--oversubscribe"};
    argv.insert(argv.end(), mpirunOptions.begin(), mpirunOptions.end());
    argv.push_back(QUILLMAP_BINARY);
    argv.insert(argv.end(), quillmapArguments.begin(), quillmapArguments.end());
    return argv;
}

// The process of the given MPI rank started from folder, or -1.
pid_t rankProcess(const fs::path& folder, int rank) {
    const std::string marker = "QUILLMAP_TEST_FOLDER=" + folder.string();
    const std::string rankEntry = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string variable;
        bool marked = false;
        bool ranked = false;
        while (std::getline(in, variable, '\0')) {
            marked = marked || variable == marker;
            ranked = ranked || variable == rankEntry;
        }
        if (marked && ranked) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

// The first child process of parent found, or -1.
pid_t childProcess(pid_t parent) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        // "pid (command) state ppid ...": the command may hold spaces, so read after its ')'.
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long ppid = 0;
        if (fields >> state >> ppid && ppid == parent) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

bool waitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    const auto giveUp = Clock::now() + limit;
    while (readFile(file).find(text) == std::string::npos) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The network files read back; no temporary file is left; each prior folder's tracking file
// lists its network files (so the final checkpoint was written whole).
void expectWellFormed(const fs::path& out, std::size_t nodes) {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.path().extension() == ".bn") {
            EXPECT_NO_THROW({
                EXPECT_EQ(readNetworkFile(entry.path())->nodeCount(), nodes) << entry.path();
            }) << entry.path();
        }
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    for (const char* prior : {"~prior=0", "~prior=5"}) {
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(out / prior)) {
            files += entry.path().extension() == ".bn" ? 1 : 0;
        }
        EXPECT_EQ(lineCount(readFile(out / prior / "~tracking.txt")), files) << prior;
    }
    // Each climb line: a restart header, or tab-separated numbers.
    for (const char* climb : {"~climb0.txt", "~climb5.txt"}) {
        std::istringstream lines(readFile(out / climb));
        std::string line;
        std::size_t count = 0;
        while (std::getline(lines, line)) {
            ++count;
            EXPECT_TRUE(line.rfind("counter_prior", 0) == 0 ||
                        (line.size() > 1 && line[0] == '\t' &&
                         line.find_first_not_of("\t0123456789.-e+") == std::string::npos))
                << climb << ": " << line;
        }
        EXPECT_GT(count, 1u) << climb;
    }
}

// Eight genes of three states; data sampled from a planted network of seven edges: a child
// takes the sum of its parents' states (mod 3) in 85% of the cases, any state otherwise.
struct PlantedNetwork {
    static constexpr int kGenes = 8;
    static constexpr int kCases = 300;
    const std::vector<std::pair<int, int>> edges{{0, 1}, {1, 2}, {0, 3}, {3, 4},
                                                 {2, 5}, {4, 5}, {6, 7}};

    PlantedNetwork() {
        std::mt19937 rng(11);
        std::vector<std::vector<int>> states(kGenes, std::vector<int>(kCases));
        for (int c = 0; c < kCases; ++c) {
            for (int g = 0; g < kGenes; ++g) {
                int sum = 0;
                bool hasParent = false;
                for (const auto& [from, to] : edges) {
                    if (to == g) {
                        sum += states[static_cast<std::size_t>(from)][static_cast<std::size_t>(c)];
                        hasParent = true;
                    }
                }
                const bool follows = hasParent && std::bernoulli_distribution(0.85)(rng);
                states[static_cast<std::size_t>(g)][static_cast<std::size_t>(c)] =
                    follows ? sum % 3 : std::uniform_int_distribution<int>(0, 2)(rng);
            }
        }
        std::string text = "node";
        for (int c = 0; c < kCases; ++c) {
            text += "\tE" + std::to_string(c);
        }
        text += "\n";
        const char* values[] = {"-2", "0", "2"};
        for (int g = 0; g < kGenes; ++g) {
            text += "G" + std::to_string(g);
            for (int c = 0; c < kCases; ++c) {
                text += std::string("\t") +
                        values[states[static_cast<std::size_t>(g)][static_cast<std::size_t>(c)]];
            }
            text += "\n";
        }
        dir.write("data.txt", text);
        // The same data with one value changed, as a node with a stale copy would hold it.
        text.replace(text.find("\t-2"), 3, "\t0");
        dir.write("other/data.txt", text);
        EXPECT_EQ(
            run({QUILLMAP_BINARY, "new-network", "--data", "data.txt", "-o", "net.bn"}, dir.path())
                .status,
            0);
        auto planted = readNetworkFile(dir.path() / "net.bn");
        for (const auto& [from, to] : edges) {
            auto edge = std::make_unique<CanvasEdge>();
            edge->setFrom(planted->findByName("G" + std::to_string(from)));
            edge->setTo(planted->findByName("G" + std::to_string(to)));
            EXPECT_TRUE(addNetworkEdge(*planted, std::move(edge)));
        }
        EXPECT_TRUE(saveNetwork(*planted, dir.path() / "planted"));
    }

    std::vector<std::string> learn(std::vector<std::string> more) const {
        std::vector<std::string> arguments{"learn", "--mpi", "--network", "net.bn", "--data",
                                           "data.txt", "--out", "out", "--yes"};
        // One thread per worker rank unless told.
        if (std::find(more.begin(), more.end(), "--threads") == more.end()) {
            arguments.insert(arguments.end(), {"--threads", "1"});
        }
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    testing::TempDir dir;
};

// The number after "\tbest\t" on the summary line of the prior.
double bestOf(const std::string& summary, PriorSetting prior) {
    std::istringstream lines(summary);
    std::string line;
    const std::string head = "prior\t" + std::to_string(prior) + "\t";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) == 0) {
            return std::stod(line.substr(line.rfind('\t') + 1));
        }
    }
    ADD_FAILURE() << "no summary line for prior " << prior << " in " << summary;
    return 0.0;
}

TEST(MpiRun, ARunWithAJobLimitGivesAFolderTheAveragingImports) {
    PlantedNetwork planted;
    const Finished learned =
        run(mpirun(planted.learn({"--jobs-per-prior", "3", "--time-limit", "6s", "--seed", "3"})),
            planted.dir.path());
    ASSERT_EQ(learned.status, 0) << learned.err;
    EXPECT_NE(learned.err.find(" jobs on 2 worker ranks in "), std::string::npos) << learned.err;
    EXPECT_NE(learned.err.find("; 0 ranks lost"), std::string::npos) << learned.err;
    const fs::path out = planted.dir.path() / "out";
    // Job headers are written as jobs start and step lines as their results come back, so
    // the headers of jobs on other ranks may come between.
    const std::string climb = readFile(out / "~climb0.txt");
    EXPECT_EQ(climb.rfind("counter_prior0_search=0\n", 0), 0u) << climb;
    EXPECT_NE(climb.find("\n\t"), std::string::npos) << climb;
    expectWellFormed(out, PlantedNetwork::kGenes);

    const Finished averaged =
        run({QUILLMAP_BINARY, "average", "-o", "run.matrix", "out/~prior=5"}, planted.dir.path());
    ASSERT_EQ(averaged.status, 0) << averaged.err;
    EXPECT_EQ(averaged.out.rfind("averaged\trun.matrix\t8 nodes", 0), 0u) << averaged.out;

    const Finished scored = run(
        {QUILLMAP_BINARY, "score", "--network", "planted.bn", "--data", "data.txt", "--prior", "5"},
        planted.dir.path());
    ASSERT_EQ(scored.status, 0) << scored.err;
    ASSERT_EQ(scored.out.rfind("score\t", 0), 0u) << scored.out;
    const double plantedScore = std::stod(scored.out.substr(6));
    EXPECT_GE(bestOf(learned.out, 5), plantedScore - 1e-9) << learned.out;
}

TEST(MpiRun, SigtermLeavesWellFormedFilesAndAFinalCheckpoint) {
    PlantedNetwork planted;
    const fs::path out = planted.dir.path() / "out";
    // On SIGTERM mpirun waits odls_base_sigkill_timeout seconds (1 by default), passes SIGTERM
    // to every rank and kills them as long again later; a loaded machine needs longer than one
    // second to write the final checkpoint, as a large run does (the README says so too).
    const Started started = start(mpirun(planted.learn({"--jobs-per-prior", "1000000"}),
                                         {"--mca", "odls_base_sigkill_timeout", "8"}),
                                  planted.dir.path());
    ASSERT_TRUE(
        waitForText(out / "~climb0.txt", "counter_prior0_search=5", std::chrono::seconds(30)));
    // The signal goes to mpirun itself. Sent to `timeout`, it would reach mpirun twice (as its
    // child and in its process group), and mpirun takes a second SIGTERM as "kill everything
    // now".
    const pid_t launcher = childProcess(started.pid);
    ASSERT_GT(launcher, 0);
    ASSERT_EQ(::kill(launcher, SIGTERM), 0);
    wait(started);
    EXPECT_NE(readFile(started.out).find("ended\tsignal"), std::string::npos)
        << readFile(started.out) << readFile(started.err);
    // The final checkpoint: a status line after the four header lines.
    EXPECT_EQ(lineCount(readFile(out / "~bothgood.txt")), 5u);
    expectWellFormed(out, PlantedNetwork::kGenes);
}

TEST(MpiRun, AKilledWorkerRankDoesNotHangRankZero) {
    PlantedNetwork planted;
    const fs::path out = planted.dir.path() / "out";
    const Started started =
        start(mpirun(planted.learn({"--jobs-per-prior", "1000000"})), planted.dir.path());
    ASSERT_TRUE(
        waitForText(out / "~climb0.txt", "counter_prior0_search=5", std::chrono::seconds(30)));
    const pid_t worker = rankProcess(planted.dir.path(), 1);
    ASSERT_GT(worker, 0);
    const auto killed = Clock::now();
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    const int status = wait(started);
    // mpirun ends the job; rank 0 takes its SIGTERM as a stop and writes its checkpoint
    // before the kill that follows.
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(20));
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 124) << "timed out";
    EXPECT_NE(readFile(started.out).find("ended\tsignal"), std::string::npos)
        << readFile(started.err);
    expectWellFormed(out, PlantedNetwork::kGenes);
}

// How often the header of a job of the prior starts a line of the climb file: the greedy jobs
// rank 0 started for that prior.
std::size_t climbHeaders(const std::string& climb, PriorSetting prior) {
    const std::string header = "counter_prior" + std::to_string(prior) + "_search=";
    std::size_t count = climb.rfind(header, 0) == 0 ? 1 : 0;
    for (std::size_t at = climb.find("\n" + header); at != std::string::npos;
         at = climb.find("\n" + header, at + 1)) {
        ++count;
    }
    return count;
}

// The number after "\tjobs\t" on the summary line of the prior.
std::size_t greedyJobsOf(const std::string& summary, PriorSetting prior) {
    const std::string head = "prior\t" + std::to_string(prior) + "\tjobs\t";
    const std::size_t at = summary.find(head);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no summary line for prior " << prior << " in " << summary;
        return 0;
    }
    return std::stoul(summary.substr(at + head.size()));
}

// Four worker ranks of two threads each: rank 0 keeps eight jobs under way, as its own
// progress line says.
TEST(MpiRun, EveryThreadOfEveryWorkerRankHasAJob) {
    PlantedNetwork planted;
    const Finished learned =
        run(mpirun(planted.learn({"--threads", "2", "--jobs-per-prior", "1000000", "--time-limit",
                                  "7s", "--seed", "5"}),
                   {}, "5"),
            planted.dir.path());
    ASSERT_EQ(learned.status, 0) << learned.err;
    EXPECT_NE(learned.err.find(" jobs on 4 worker ranks in "), std::string::npos) << learned.err;
    EXPECT_NE(learned.err.find("] Phase I, 8 jobs under way | prior 0: "), std::string::npos)
        << learned.err;
    expectWellFormed(planted.dir.path() / "out", PlantedNetwork::kGenes);
}

// With recovery on, mpirun leaves the others running when a worker rank dies: rank 0 hears
// nothing more from it, hands its jobs to the other ranks, and the run goes on to its time
// limit and its final checkpoint, with every greedy job counted once.
TEST(MpiRun, AKilledWorkerRanksJobsGoToTheOthersAndTheRunEndsWithItsCheckpoint) {
    PlantedNetwork planted;
    const fs::path out = planted.dir.path() / "out";
    const Started started =
        start(mpirun(planted.learn({"--threads", "2", "--jobs-per-prior", "1000000",
                                    "--time-limit", "20s", "--worker-timeout", "4s"}),
                     {"--enable-recovery"}, "5"),
              planted.dir.path(), "150");  // a loaded machine or the sanitizers slow it down
    ASSERT_TRUE(
        waitForText(out / "~climb0.txt", "counter_prior0_search=5", std::chrono::seconds(30)));
    const pid_t worker = rankProcess(planted.dir.path(), 2);
    ASSERT_GT(worker, 0);
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    const int status = wait(started);
    const std::string summary = readFile(started.out);
    const std::string err = readFile(started.err);
    EXPECT_NE(status, 124) << "timed out";
    EXPECT_NE(summary.find("ended\ttime limit"), std::string::npos) << summary << err;
    EXPECT_NE(err.find("rank 2 "), std::string::npos) << err;
    EXPECT_NE(err.find(" of it go to other ranks"), std::string::npos) << err;
    EXPECT_NE(err.find("; 1 ranks lost"), std::string::npos) << err;
    // The final checkpoint: a status line after the four header lines.
    EXPECT_EQ(lineCount(readFile(out / "~bothgood.txt")), 5u);
    expectWellFormed(out, PlantedNetwork::kGenes);
    for (PriorSetting prior : {0, 5}) {
        EXPECT_EQ(climbHeaders(readFile(out / ("~climb" + std::to_string(prior) + ".txt")), prior),
                  greedyJobsOf(summary, prior))
            << prior;
    }
}

TEST(MpiRun, RankZeroRefusesAWorkerRankWhoseDataDiffers) {
    PlantedNetwork planted;
    // Rank 2 reads another copy of the data, with one value changed.
    std::vector<std::string> argv{QUILLMAP_MPIRUN, "--oversubscribe", "-n", "2", QUILLMAP_BINARY};
    for (const std::string& argument : planted.learn({"--time-limit", "2s", "--seed", "1"})) {
        argv.push_back(argument);
    }
    argv.insert(argv.end(), {":", "-n", "1", QUILLMAP_BINARY});
    std::vector<std::string> other = planted.learn({"--time-limit", "2s", "--seed", "1"});
    std::replace(other.begin(), other.end(), std::string("data.txt"),
                 std::string("other/data.txt"));
    argv.insert(argv.end(), other.begin(), other.end());
    const Finished finished = run(argv, planted.dir.path());
    EXPECT_NE(finished.err.find(
                  "rank 2 refused: its network, data or order file differs from rank 0's\n"),
              std::string::npos)
        << finished.err;
    EXPECT_NE(finished.err.find("rank 2: refused by rank 0: its network, data or order file "
                                "differs from rank 0's\n"),
              std::string::npos)
        << finished.err;
    // The run goes on with rank 1; the refused rank's failure shows in mpirun's status.
    EXPECT_NE(finished.err.find(" jobs on 1 worker ranks in "), std::string::npos) << finished.err;
    EXPECT_NE(finished.out.find("ended\ttime limit"), std::string::npos) << finished.out;
    EXPECT_NE(finished.status, 0);
    EXPECT_NE(finished.status, 124) << "timed out";
    expectWellFormed(planted.dir.path() / "out", PlantedNetwork::kGenes);
}

}  // namespace
}  // namespace quillmap
