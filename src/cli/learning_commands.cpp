// quillmap learn and quillmap randomize: a greedy learning run or a randomization run into an
// output folder, as the learning dialog runs them, stopped by a time limit or a signal.
#include <CLI/CLI.hpp>

#include <atomic>
#include <iostream>
#include <thread>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/progress_display.h"
#include "cli/search_options.h"
#include "cli/stop_signals.h"
#include "common/number_format.h"
#include "common/user_error.h"
#include "editing/network_document.h"
#include "learning/learning_run.h"
#include "learning/run_driver.h"
#include "learning/worker_threads.h"
#include "model/network_edits.h"
#include "model/order_file.h"

#ifdef QUILLMAP_MPI
#include "distributed/input_checksum.h"
#include "distributed/mpi_handshake.h"
#include "distributed/mpi_job_launcher.h"
#include "distributed/mpi_worker_rank.h"
#endif

namespace quillmap {

namespace {

// One set of options serves both learn and randomize. A field whose option randomize does not
// register keeps its default, so mpi stays false there and order stays empty. The threshold and
// the count are text because the run receives its number as typed, and the durations are text
// until parseDuration reads them.
struct RunOptions {
    std::string network;
    std::string data;
    std::string out;
    std::string order;
    std::string threshold = "10";
    std::string count;
    bool continuePrevious = false;
    unsigned jobsPerPrior = 100;
    std::string timeLimit;
    std::string checkpointEvery = "10m";
    unsigned threads = static_cast<unsigned>(machineCores());
    std::optional<std::uint64_t> seed;
    bool yes = false;
    bool mpi = false;
    std::string workerTimeout = "30s";
    std::string reestimate;
    SearchLimits limits;
    bool orientFirst = false;
};

// "30s", "10m", "2h" or plain seconds.
std::chrono::milliseconds parseDuration(const std::string& text) {
    std::size_t used = 0;
    double value = -1.0;
    try {
        // stod reads the leading number and reports how many characters it used; the rest is the
        // unit. For "1.5h" it uses 3 characters and leaves "h", which gives 1.5 * 3600 = 5400
        // seconds, or 5400000 milliseconds.
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The unit has to match exactly: "10 m" leaves " m", which is no known unit, so the value
    // becomes -1 and is refused below.
    const std::string unit = text.substr(used);
    const double seconds = unit.empty() || unit == "s" ? value
                           : unit == "m"               ? value * 60.0
                           : unit == "h"               ? value * 3600.0
                                                       : -1.0;
    // Written as !(seconds > 0.0) so that NaN, which stod accepts as "nan", is refused too;
    // seconds <= 0.0 would let it through. The upper limit also catches infinity and keeps the
    // result at or below 1e12 milliseconds, which fits in 64 bits.
    if (used == 0 || !(seconds > 0.0) || seconds > 1e9) {
        throw UserError("not a duration: " + text + " (use for example 30s, 10m, 2h or seconds)");
    }
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

// Opens the network, compacts its ids, applies the order file and binds the data.
std::unique_ptr<NetworkDocument> openWithData(CliContext& context, const RunOptions& options) {
    // A null return tells the caller to give up with a false result, while a UserError carries its
    // own message. Both the threaded run and each rank of an MPI run load their inputs through
    // here, so they prepare the network by the same steps.
    auto document = std::make_unique<NetworkDocument>(context.prompter);
    if (!document->open(options.network)) {
        return nullptr;
    }
    CanvasNet& net = *document->network();
    // Ids are compacted first, so that the order file, the data and the later jobs are all applied
    // to the final ids.
    if (!compactIds(net)) {
        throw UserError("the node ids of " + options.network + " cannot be compacted");
    }
    if (!options.order.empty() &&
        !loadCheckedOrder(net, options.order, context.prompter, MissingOrderFile::Fails)) {
        return nullptr;
    }
    // The caller's StopSignals make a signal stop the load, EM included.
    const NetworkDocument::LoadResult loaded =
        document->loadDataCasesFrom(options.data, progressDisplay(std::cerr), signalledStop());
    // A cancelled load becomes a UserError, so a stop during loading is reported and ends with
    // status 1 instead of going on to start a run.
    if (loaded == NetworkDocument::LoadResult::Cancelled) {
        throw UserError(kStoppedWhileLoading);
    }
    if (loaded != NetworkDocument::LoadResult::Loaded) {
        if (loaded == NetworkDocument::LoadResult::EstimationFailed) {
            context.prompter.message(Severity::Error, document->estimationFailure());
        }
        return nullptr;
    }
    if (net.nodeCount() == 0) {
        throw UserError("the network has no nodes to learn");
    }
    return document;
}

// Called by driveRun through DriveOptions. Progress goes to standard error, which leaves the
// summary on standard output free of it, and endl flushes so that each line appears at once.
void printProgress(const LearningRun& run, std::chrono::steady_clock::duration elapsed) {
    std::cerr << progressLine(run, std::chrono::duration_cast<std::chrono::seconds>(elapsed))
              << std::endl;
}

void printSummary(const LearningRun& run, const DriveReport& report) {
    std::cout << "folder\t" << run.outputFolder().string() << '\n';
    for (PriorSetting prior : run.priors()) {
        const PriorRecord& record = run.record(prior);
        std::cout << "prior\t" << prior << "\tjobs\t" << record.searchCount;
        // The three extra pairs stand before the best score, so its label is the 5th field in a
        // randomization run and the 11th in a learning run. A reader of this output should look
        // for the labels, not count fields.
        if (run.mode() == RunMode::GreedyLearning) {
            std::cout << "\tlocal_change_jobs\t" << record.changeCount << "\tchanged\t"
                      << record.changed.size() << "\ttested\t" << record.tested.size();
        }
        std::cout << "\tbest\t" << formatGeneral(record.best, 17) << '\n';
    }
    // A stop request is named before the time limit if both were noted.
    std::cout << "ended\t"
              << (report.stopRequested      ? "signal"
                  : report.timeLimitReached ? "time limit"
                                            : "finished")
              << '\n';
}

// Runs the learning run on the opened network with the launcher's workers, whose results come
// through the channel, and prints its summary.
bool driveLearning(CliContext& context, const RunOptions& options, RunMode mode,
                   const CanvasNet& network, ResultChannel& results, JobLauncher& launcher) {
    // The error code keeps create_directories from throwing, and its value is not looked at: the
    // test that follows decides. A folder that already exists passes, and an ordinary file of that
    // name fails.
    std::error_code error;
    std::filesystem::create_directories(options.out, error);
    if (!std::filesystem::is_directory(options.out)) {
        throw UserError("cannot create the output folder " + options.out);
    }

    LearningSettings settings;
    settings.greedyJobLimit = options.jobsPerPrior;
    settings.seed = options.seed;
    // A policy that was not named is passed on unset, unlike in climb, which fills in the default
    // itself.
    settings.reestimation = chosenPolicy(options.reestimate);
    settings.limits = options.limits;
    settings.orientFirst = options.orientFirst;
    // Only a learning run takes the checkpoint interval; for randomization the settings keep their
    // own default and the option's text is not parsed.
    if (mode == RunMode::GreedyLearning) {
        settings.checkpointInterval = parseDuration(options.checkpointEvery);
    }
    DriveOptions drive;
    // An empty text means no limit was given, and it must not reach parseDuration, which would
    // refuse it.
    if (!options.timeLimit.empty()) {
        drive.timeLimit = parseDuration(options.timeLimit);
    }
    // The MPI launcher is given this same flag as noWorkersLeft, so a run that has lost its
    // workers stops by the same route as one stopped by a signal.
    drive.stopRequest = &stopSignalled;
    drive.progress = printProgress;

    StartRequest request;
    request.typedNumber = mode == RunMode::GreedyLearning ? options.threshold : options.count;
    request.continuePreviousWork = options.continuePrevious;
    // Previous work is looked for in the folder the run writes to, so --continue picks up from an
    // earlier run with the same --out.
    request.importFolder = options.out;
    request.outputFolder = options.out;

    // The run refers to the network, the prompter and the launcher supplied by the caller, which
    // must stay alive until this function returns.
    LearningRun run(network, mode, context.prompter, launcher, settings);
    if (run.start(request) != StartOutcome::Started) {
        return false;
    }
    const DriveReport report = driveRun(run, results, drive);
    // The summary is printed before failures are examined, so the figures reached so far appear
    // even when the command then ends with an error.
    printSummary(run, report);
    if (run.stoppedByFailure() && !run.jobFailure().empty()) {
        throw UserError("a learning job failed: " + run.jobFailure() + "; the run was stopped");
    }
    // Jobs that failed without stopping the run do not by themselves make the command fail; the
    // close reason decides. With 3 skipped jobs and a close reason of Ok the exit status is still
    // 0.
    if (run.failedJobs() != 0 && !run.stoppedByFailure()) {
        // The run went on without them: it ends as it would, and says what was skipped last.
        std::cerr << run.failedJobs() << " learning job(s) failed and were skipped: "
                  << run.jobFailure() << "\n";
        return run.closeReason() == CloseReason::Ok;
    }
    // Reached with failed jobs only if the run was stopped by a failure that left no text, since
    // the two tests above have taken the other cases. The message therefore names the likely cause
    // itself.
    if (run.failedJobs() != 0) {
        throw UserError(
            "a learning job could not start (it needs a network of two or more nodes "
            "with data cases); the run was stopped");
    }
    return run.closeReason() == CloseReason::Ok;
}

#ifdef QUILLMAP_MPI
// Starts nothing: a worker rank builds the controller's base network through a run it never
// starts, so its jobs work from exactly the network rank 0's jobs name.
class NoJobs final : public JobLauncher {
  public:
    // The job is owned by the parameter and is destroyed when this returns, without a result being
    // sent.
    void launch(std::unique_ptr<SearchJob> /*job*/,
                const WorkerEnvironment& /*environment*/) override {}
    void shutdown() override {}
};

void printTraffic(const MpiTraffic& traffic, std::size_t workerRanks,
                  std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Gives whole bytes per job, rounded down, and 0 when there were no jobs, which avoids a
    // division by zero: 1000 bytes over 3 jobs print as 333.
    const auto perJob = [&](std::uint64_t bytes, std::uint64_t jobs) {
        return std::to_string(jobs == 0 ? 0 : bytes / jobs);
    };
    std::cerr << "rank 0: " << traffic.resultsReceived << " jobs on " << workerRanks
              << " worker ranks in " << formatGeneral(seconds, 3) << " s ("
              << formatGeneral(seconds > 0 ? traffic.resultsReceived / seconds : 0.0, 4)
              << " jobs/s); per job " << perJob(traffic.jobBytes, traffic.jobsSent)
              << " bytes out, " << perJob(traffic.resultBytes, traffic.resultsReceived)
              << " bytes back; " << traffic.lostRanks << " ranks lost" << std::endl;
}

// One run over the ranks of mpirun: every rank reads the inputs; rank 0 runs the controller
// and writes every file, every other rank runs jobs.
bool runLearningOverMpi(CliContext& context, const RunOptions& options, RunMode mode) {
    // Declared first and so destroyed last: the launcher, the document and the other locals are
    // gone before the session ends.
    mpi::Session session;
    // Rank 0 runs no jobs itself, so a single rank would have nobody to give them to.
    if (session.size() < 2) {
        throw UserError("--mpi needs two or more ranks (mpirun -n N with N >= 2)");
    }
    // Every rank reads the same arguments, so a wrong one ends every rank here alike.
    const std::chrono::milliseconds silenceLimit = parseDuration(options.workerTimeout);
    StopSignals signals(true);
    std::unique_ptr<NetworkDocument> document;
    std::string failure;
    // The failure is kept instead of thrown, because this rank still has to take part in the
    // handshake below. Leaving here would keep the other side waiting, for as long as the two
    // minutes of helloWait.
    try {
        document = openWithData(context, options);
    } catch (const UserError& error) {
        failure = error.what();
    }
    std::optional<std::uint64_t> checksum;
    // A rank that could not load its inputs enters the handshake without a checksum, which sets it
    // apart from one whose inputs merely differ.
    if (document) {
        checksum = inputChecksum({options.network, options.data, options.order});
    }
    const std::chrono::milliseconds helloWait = std::chrono::minutes(2);
    // Worker ranks return inside this block; what follows it is run by rank 0 alone.
    if (session.rank() != 0) {
        if (!failure.empty()) {
            std::cerr << "rank " << session.rank() << ": " << failure << std::endl;
        }
        // The greeting must stay on the left of the ||: it is then sent even by a rank without a
        // document, which leaves only afterwards.
        if (!mpi::greetController(session, checksum, options.threads, helloWait, std::cerr) ||
            !document) {
            return false;
        }
        NoJobs idle;
        // The shadow run is built with the same mode as rank 0's and is never started; it has to
        // stay alive while jobs are served, because they work on its base network.
        const LearningRun shadow(*document->network(), mode, context.prompter, idle);
        WorkerRankOptions worker;
        worker.capacity = options.threads;
        worker.localStop = &stopSignalled;
        return serveJobs(session, shadow.baseNet(), worker);
    }
    // Rank 0 also completes the handshake before it reports its own failure, so that the workers
    // are not left without an answer.
    const mpi::Welcome welcome = mpi::welcomeWorkers(session, checksum, helloWait, std::cerr);
    // This is settled before the checks that may throw or return, so it holds whichever way the
    // function is left.
    if (welcome.someSilent) {
        session.abortAtEnd();
    }
    if (!failure.empty()) {
        throw UserError(failure);
    }
    if (!document) {
        return false;
    }
    if (welcome.accepted.empty()) {
        throw UserError("no worker rank holds rank 0's network and data; the run did not start");
    }
    ResultChannel results;
    MpiLaunchOptions launch;
    launch.silenceLimit = silenceLimit;
    launch.noWorkersLeft = &stopSignalled;
    launch.someRankSilent = welcome.someSilent;
    launch.log = &std::cerr;
    // The launcher delivers into the result channel, so the channel is declared before it and
    // outlives it. Only the ranks accepted in the handshake are handed over.
    MpiJobLauncher launcher(results, welcome.accepted, launch);
    const auto begin = std::chrono::steady_clock::now();
    const bool finished =
        driveLearning(context, options, mode, *document->network(), results, launcher);
    launcher.release();
    const MpiTraffic traffic = launcher.traffic();
    printTraffic(traffic, welcome.accepted.size(), std::chrono::steady_clock::now() - begin);
    // With no rank lost the run's own result stands. Once a rank has been lost the command returns
    // false, even if the remaining ranks finished the run and its files are written.
    if (traffic.lostRanks == 0) {
        return finished;
    }
    if (launcher.everyWorkerLost()) {
        context.prompter.message(Severity::Error,
                                 "every worker rank was lost; the run stopped with its checkpoint");
    }
    // A lost rank would keep the others waiting in MPI's final handshake: the job ends by an
    // abort once everything is written.
    std::cout.flush();
    // This comes after the flush because an abort may end the process without writing out buffered
    // output.
    session.abortAtEnd();
    return false;
}
#endif

bool runLearning(CliContext& context, const RunOptions& options, RunMode mode) {
    // Set before the inputs are opened, so that a question asked while loading is answered by
    // --yes as well.
    context.prompter.setAssumeYes(options.yes);
    if (options.mpi) {
#ifdef QUILLMAP_MPI
        return runLearningOverMpi(context, options, mode);
#else
        throw UserError("this quillmap was built without MPI; --mpi is not available");
#endif
    }
    // Set up before the load, which depends on it to be stopped by a signal, and kept until the
    // run has ended.
    StopSignals signals;
    std::unique_ptr<NetworkDocument> document = openWithData(context, options);
    if (!document) {
        return false;
    }
    ResultChannel results;
    // The order of these locals matters: the worker threads are destroyed before the channel they
    // deliver to and before the document whose network the run uses.
    WorkerThreads threads(results, options.threads);
    return driveLearning(context, options, mode, *document->network(), results, threads);
}

}  // namespace

void addLearningCommands(CLI::App& app, CliContext& context) {
    // Both subcommands write into this one object, and their callbacks keep it alive after this
    // function has returned. The default thread count is read from the machine here, before any
    // argument is parsed.
    auto options = std::make_shared<RunOptions>();
    // Registers the options that both subcommands take. It captures by reference, which is enough
    // because it is called only while this function runs.
    const auto common = [&](CLI::App* command) {
        command->add_option("--network", options->network, "network file (.bn)")->required();
        command->add_option("--data", options->data, "data file (.txt)")->required();
        command->add_option("--out", options->out, "output folder")->required();
        command->add_option("--seed", options->seed,
                            "run seed: on --threads 1 a run that ends by itself writes the same "
                            "files again for the same seed");
        command->add_flag("--yes", options->yes, "answer yes to the rewrite question");
        addSearchLimitOptions(*command, options->limits);
    };

    CLI::App* learn = app.add_subcommand(
        "learn", "Greedy learning under priors 0 and 5 into an output folder, with checkpoints");
    common(learn);
    learn->add_option("--threshold", options->threshold, "high-scoring percentage (1 to 49)")
        ->capture_default_str();
    learn->add_option("--order", options->order, "partial-order file (.txt)");
    learn->add_flag("--continue", options->continuePrevious,
                    "continue with the previous work found in the output folder");
    // PositiveNumber refuses 0 while the arguments are parsed, so the run does not see an empty
    // job limit.
    learn
        ->add_option("--jobs-per-prior", options->jobsPerPrior,
                     "greedy jobs per prior before Phase II")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    learn->add_option("--time-limit", options->timeLimit, "stop after this long (30s, 10m, 2h)");
    learn->add_option("--checkpoint-every", options->checkpointEvery, "checkpoint interval")
        ->capture_default_str();
    learn->add_option("--threads", options->threads, "worker threads running at once")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    addReestimateOption(*learn, options->reestimate);
    addOrientFirstOption(*learn, options->orientFirst);
    // The flag is registered in each build, so it is listed in the help even where MPI is not
    // built in; runLearning then refuses it with a message.
    learn->add_flag("--mpi", options->mpi,
                    "one run over the ranks of mpirun: rank 0 runs the controller and writes the "
                    "files, every other rank runs jobs on --threads threads");
    // The text is parsed only in an MPI run, so without --mpi a wrong duration here goes
    // unnoticed.
    learn
        ->add_option("--worker-timeout", options->workerTimeout,
                     "with --mpi: a worker rank silent this long (it sends a heartbeat every "
                     "second) is lost and its jobs go to the other ranks")
        ->capture_default_str();
    learn->callback([&context, options] {
        runCommand(context,
                   [&] { return runLearning(context, *options, RunMode::GreedyLearning); });
    });

    CLI::App* randomize = app.add_subcommand(
        "randomize", "Random structures with fitted parameters, count per prior, saved");
    common(randomize);
    // The count is required and has no default. It is kept as text with no check here, and is
    // passed to the run in the place where learn passes its threshold.
    randomize->add_option("--count", options->count, "random networks per prior setting")
        ->required();
    randomize->add_option("--threads", options->threads, "worker threads running at once")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    // The mode given here makes driveLearning take the count instead of the threshold and leave
    // the checkpoint interval alone.
    randomize->callback([&context, options] {
        runCommand(context, [&] { return runLearning(context, *options, RunMode::Randomization); });
    });
}

}  // namespace quillmap
