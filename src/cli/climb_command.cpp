// quillmap climb: one greedy climb exactly as a greedy job of a learning run does it.
#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/progress_display.h"
#include "cli/search_options.h"
#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/user_error.h"
#include "editing/network_document.h"
#include "inference/em.h"
#include "learning/workers.h"
#include "model/network_file.h"
#include "model/order_file.h"

namespace quillmap {

namespace {

// Filled by the parser before climb runs. An empty order means that no order file was given, and a
// missing seed stays a missing seed instead of becoming 0.
struct ClimbOptions {
    std::string network;
    std::string data;
    std::string order;
    std::string out;
    int prior = 0;
    bool randomStart = false;
    std::optional<std::uint64_t> seed;
    std::string reestimate;
    SearchLimits limits;
    bool orientFirst = false;
};

// Runs a single search job on the calling thread, then saves the structure it found and prints its
// figures. A false return and a thrown UserError both end in exit status 1 through runCommand; the
// exception also carries the text to show.
bool climb(CliContext& context, const ClimbOptions& options) {
    NetworkDocument document(context.prompter);
    if (!document.open(options.network)) {
        return false;
    }
    CanvasNet& net = *document.network();
    if (!options.order.empty() &&
        !loadCheckedOrder(net, options.order, context.prompter, MissingOrderFile::Fails)) {
        return false;
    }
    // The prior is set before the data is loaded because loading can itself run an estimation, as
    // its EstimationFailed result shows.
    net.setPrior(options.prior);
    const NetworkDocument::LoadResult loaded =
        document.loadDataCasesFrom(options.data, progressDisplay(std::cerr));
    if (loaded != NetworkDocument::LoadResult::Loaded) {
        // Of the results other than Loaded, only a failed estimation has its text fetched from the
        // document and reported here.
        if (loaded == NetworkDocument::LoadResult::EstimationFailed) {
            context.prompter.message(Severity::Error, document.estimationFailure());
        }
        return false;
    }

    auto job = std::make_unique<SearchJob>();
    // The job points at the document's network and does not own it. The document is declared first
    // in this function, so it outlives the job and the result that brings the job back.
    job->baseNet = &net;
    job->worker = WorkerKind::Greedy;
    job->prior = options.prior;
    job->randomStart = options.randomStart;
    job->seed = options.seed;
    // A policy named on the command line wins; otherwise the default is chosen from the number of
    // nodes.
    job->reestimation = chosenPolicy(options.reestimate)
                            .value_or(defaultReestimationPolicy(net.nodeCount()));
    job->limits = options.limits;
    job->orientFirst = options.orientFirst;
    ResultChannel results;
    const auto started = std::chrono::steady_clock::now();
    // The worker is called directly, without a thread, so the climb is over when it returns. The
    // measured time therefore leaves out loading before it and the final estimation and saving
    // after it.
    greedyWorker(std::move(job), WorkerEnvironment{}, results);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The deadline is the present moment: the worker has already returned, so there is nothing
    // left to wait for, and a missing result is handled below.
    std::optional<WorkerResult> result = results.waitUntil(std::chrono::steady_clock::now());
    // The job's own failure text is looked at before the status, so that it is shown in place of
    // the general message below.
    if (result && result->job && !result->job->failure.empty()) {
        throw UserError(result->job->failure);
    }
    if (!result || result->status != WorkerResult::Status::Finished ||
        !result->job->finalStructure) {
        throw UserError("the climb could not start: the network needs two nodes and data");
    }
    const SearchJob& done = *result->job;

    // The final structure on a copy of the document's network, its CPDs estimated, saved.
    CanvasNet final;
    if (!final.canvasCopy(net)) {
        throw UserError("fail on save");
    }
    applyStoredNetwork(final, *done.finalStructure);
    // The structure has just changed, so the old score is invalidated before the parameters are
    // estimated again. The score printed below is read from this network after that step.
    final.invalidateScore();
    reestimate(final);
    for (BnNode* node : final.bnNodes()) {
        node->copyDataToExpert();
    }
    if (!writeFileAtomically(options.out, [&](std::ostream& out) { writeNetwork(out, final); })) {
        throw UserError("cannot write " + options.out);
    }
    // Seventeen significant digits are enough to read a double back as exactly the same value.
    std::cout << "score\t" << formatGeneral(final.currentScore, 17) << '\n'
              << "moves\t" << done.movesApplied << '\n'
              << "reestimate\t" << policyName(done.reestimation) << '\n'
              << "edges\t" << final.edgeCount() << '\n'
              << "family_scores\t" << done.familyScoresComputed << '\n'
              << "seconds\t" << formatGeneral(seconds, 4) << '\n';
    return true;
}

}  // namespace

// The callback runs during parsing, after this function has returned. It therefore keeps the
// options alive through its own shared pointer, while the context is held by reference and must
// outlive the app.
void addClimbCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ClimbOptions>();
    CLI::App* command = app.add_subcommand(
        "climb",
        "One greedy climb, as a greedy job of a learning run does it, saved with its score");
    command->add_option("--network", options->network, "network file (.bn)")->required();
    command->add_option("--data", options->data, "data file (.txt)")->required();
    command->add_option("--prior", options->prior, "0: uniform prior 1; N > 0: sample size N")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    command->add_option("--order", options->order, "partial-order file (.txt)");
    command->add_flag("--random-start", options->randomStart, "start from a random structure");
    command->add_option("--seed", options->seed, "seed of the random generator");
    addReestimateOption(*command, options->reestimate);
    addSearchLimitOptions(*command, options->limits);
    addOrientFirstOption(*command, options->orientFirst);
    command->add_option("-o,--output", options->out, "network file to write (.bn)")->required();
    command->callback(
        [&context, options] { runCommand(context, [&] { return climb(context, *options); }); });
}

}  // namespace quillmap
