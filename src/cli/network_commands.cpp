// Subcommands on one network: make one from a data file, score it, estimate its CPDs, check a
// partial order against it.
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/progress_display.h"
#include "cli/stop_signals.h"
#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/text.h"
#include "common/user_error.h"
#include "data/data_set.h"
#include "editing/network_document.h"
#include "editing/network_from_data.h"
#include "inference/family_score.h"
#include "model/canvas_node.h"
#include "model/network_edits.h"
#include "model/network_file.h"
#include "model/node_states.h"
#include "model/order_file.h"
#include "model/partial_order.h"

namespace quillmap {

namespace {

// Turns a false result of the atomic writer into a UserError that names the path, so a caller that
// gets past this call knows the write was reported as successful.
void saveOrThrow(CanvasNet& net, const std::filesystem::path& path) {
    if (!writeFileAtomically(path, [&](std::ostream& out) { writeNetwork(out, net); })) {
        throw UserError("cannot write " + path.string());
    }
}

// One node per data row, named by its label, on a grid that stays readable for many genes.
bool newNetwork(CliContext& context, const std::filesystem::path& dataPath,
                const std::string& states, const std::string& limits,
                const std::filesystem::path& out) {
    DataSet data;
    // extension() keeps the leading dot, so genes.txt gives .txt here and loadFile receives txt. A
    // path without an extension passes an empty string.
    std::string extension = dataPath.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    if (!data.loadFile(dataPath, extension, context.prompter, progressDisplay(std::cerr))) {
        context.prompter.message(Severity::Error, "Failed on opening database.\n");
        return false;
    }
    CanvasNet net;
    NodeProperties values;
    values.statesText = states;
    values.limitsText = limits;
    // Every node gets the same states and limits text. With the defaults, the two limits -1 and 1
    // go with the three states down, constant and up.
    addDataRowNodes(net, data, values);
    // Saving comes before the summary line, because it throws on failure and the line must not
    // announce a file that was not written.
    saveOrThrow(net, out);
    std::cout << "network\t" << out.string() << "\t" << net.nodeCount() << " nodes\n";
    return true;
}

// Opens the network, sets the prior and binds the data (which estimates by EM).
bool openAndEstimate(CliContext& context, NetworkDocument& document,
                     const std::filesystem::path& network, const std::filesystem::path& data,
                     PriorSetting prior) {
    // The network must be open before the prior can be set on it; when opening fails, nothing
    // after this touches document.network().
    if (!document.open(network)) {
        return false;
    }
    // The prior has to be in place before the data are bound, since binding runs the estimation
    // that depends on it.
    document.network()->setPrior(prior);
    // SIGINT or SIGTERM stops a long load or estimation; the command then fails.
    const StopSignals signals;
    // The StopSignals object above lives until this function returns or throws, so its handlers
    // cover the whole load and the previous ones come back afterwards. Its constructor also clears
    // an earlier stop request, which would otherwise cancel this load through signalledStop().
    const NetworkDocument::LoadResult loaded =
        document.loadDataCasesFrom(data, progressDisplay(std::cerr), signalledStop());
    // A stop leaves as an exception, while the other failures return false, so callers need no
    // separate case for it.
    if (loaded == NetworkDocument::LoadResult::Cancelled) {
        throw UserError(kStoppedWhileLoading);
    }
    // The reason is kept by the document and reported here; control then falls through to the
    // comparison below, which yields false.
    if (loaded == NetworkDocument::LoadResult::EstimationFailed) {
        context.prompter.message(Severity::Error, document.estimationFailure());
    }
    // Loaded is the one result that lets score and estimate go on to read the network's score.
    return loaded == NetworkDocument::LoadResult::Loaded;
}

// Prints only after the estimation has succeeded, so a failed run leaves no score line on stdout.
// Unlike estimate, it never calls save: the estimated CPDs go away with the local document.
bool score(CliContext& context, const std::filesystem::path& network,
           const std::filesystem::path& data, PriorSetting prior, bool families) {
    NetworkDocument document(context.prompter);
    if (!openAndEstimate(context, document, network, data, prior)) {
        return false;
    }
    const CanvasNet& net = *document.network();
    // Seventeen significant digits are enough to read a double back from text unchanged.
    std::cout << "score\t" << formatGeneral(net.currentScore, 17) << '\n';
    if (families) {
        for (const BnNode* node : net.bnNodes()) {
            std::cout << "family\t" << node->name << '\t'
                      << formatGeneral(nodeFamilyScore(net, *node, CountsKind::Saved), 17) << '\n';
        }
    }
    return true;
}

// Follows the same path as score up to the finished estimation, then changes the network in memory
// and writes it to out. The input network path is used for opening only, so the result replaces
// the input only if both paths name the same file.
bool estimate(CliContext& context, const std::filesystem::path& network,
              const std::filesystem::path& data, PriorSetting prior,
              const std::filesystem::path& out) {
    NetworkDocument document(context.prompter);
    if (!openAndEstimate(context, document, network, data, prior)) {
        return false;
    }
    CanvasNet& net = *document.network();
    for (BnNode* node : net.bnNodes()) {
        // The first node whose copy is refused ends the command by exception. Nodes before it are
        // already changed in memory, but save has not run yet, so out is not written with a
        // mixture of copied and uncopied CPDs.
        if (!node->copyDataToExpert()) {
            throw UserError(node->name + " : the data CPD cannot be copied");
        }
    }
    if (!document.save(out)) {
        return false;
    }
    // Reached only after a successful save, so a score line on stdout also tells a script that the
    // output was saved.
    std::cout << "score\t" << formatGeneral(net.currentScore, 17) << '\n';
    return true;
}

// Works on the network's structure and the order file alone: no data are bound and nothing is
// saved, so pairs loaded into the network last only for this run.
bool checkOrder(CliContext& context, const std::filesystem::path& network,
                const std::filesystem::path& order) {
    NetworkDocument document(context.prompter);
    if (!document.open(network)) {
        return false;
    }
    // The loader is called with MissingOrderFile::AddsNothing, so a mistyped path has to be caught
    // here, or it could pass for an order without pairs. A directory is refused too.
    if (!std::filesystem::is_regular_file(order)) {
        throw UserError("Failed on opening order file.\n" + order.string());
    }
    CanvasNet& net = *document.network();
    if (!loadOrderFile(net, order, context.prompter, MissingOrderFile::AddsNothing)) {
        return false;
    }
    for (const auto& [from, to] : net.forbiddenEdges) {
        std::cout << "forbidden\t" << from << '\t' << to << '\n';
    }
    for (const auto& [from, to] : net.requiredEdges) {
        std::cout << "required\t" << from << '\t' << to << '\n';
    }
    if (hasOrderConflict(net)) {
        for (const CanvasEdge* edge : net.canvasEdges()) {
            // The casts are unchecked, so they rely on both ends of every canvas edge being a
            // BnNode.
            const auto& from = static_cast<const BnNode&>(*edge->from());
            const auto& to = static_cast<const BnNode&>(*edge->to());
            if (forbids(net, from, to, EdgeChange::AddEdge) ||
                forbids(net, from, to, EdgeChange::DeleteEdge)) {
                std::cout << "conflict\t" << from.name << '\t' << to.name << '\n';
            }
        }
    }
    // The pairs and conflicts are already printed when acceptOrder decides the outcome, so an
    // order that is turned down still leaves its report on stdout.
    return acceptOrder(net, context.prompter);
}

}  // namespace

// Registers four subcommands that write to one shared Options object. That works because main
// requires exactly one subcommand per run, so fields such as network and data are filled by that
// command alone. A default set in Options applies to every command that binds the field, as prior
// does for score and estimate.
void addNetworkCommands(CLI::App& app, CliContext& context) {
    struct Options {
        std::string data, network, order, out;
        std::string states = "down,constant,up";
        std::string limits = "-1,1";
        int prior = 0;
        bool families = false;
    };
    // CLI11 keeps references to these fields and fills them after this function has returned. Each
    // callback captures the pointer by value, which keeps the object alive as long as the app
    // holds the callbacks. The context is captured by reference and must itself outlive the parse.
    auto options = std::make_shared<Options>();

    CLI::App* create = app.add_subcommand(
        "new-network", "Make a network with one node per data row, named by its label, no edges");
    create->add_option("--data", options->data, "tab-delimited data file (.txt)")->required();
    create->add_option("--states", options->states, "states of every node")->capture_default_str();
    create->add_option("--limits", options->limits, "discretization limits")->capture_default_str();
    create->add_option("-o,--output", options->out, "network file to write (.bn)")->required();
    create->callback([&context, options] {
        runCommand(context, [&] {
            return newNetwork(context, options->data, options->states, options->limits,
                              options->out);
        });
    });

    CLI::App* scoreCommand = app.add_subcommand(
        "score", "Bind data to a network, estimate it by EM and print its score");
    scoreCommand->add_option("--network", options->network, "network file (.bn)")->required();
    scoreCommand->add_option("--data", options->data, "data file (.txt)")->required();
    // The check refuses a value such as -1 during parsing, before the callback runs. An accepted
    // int becomes a PriorSetting when the callback passes it on.
    scoreCommand->add_option("--prior", options->prior, "0: uniform prior 1; N > 0: sample size N")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    scoreCommand->add_flag("--families", options->families, "also print every family's score");
    scoreCommand->callback([&context, options] {
        runCommand(context, [&] {
            return score(context, options->network, options->data, options->prior,
                         options->families);
        });
    });

    CLI::App* estimateCommand = app.add_subcommand(
        "estimate", "Estimate the CPDs by EM, copy them into the expert CPDs and save");
    estimateCommand->add_option("--network", options->network, "network file (.bn)")->required();
    estimateCommand->add_option("--data", options->data, "data file (.txt)")->required();
    estimateCommand
        ->add_option("--prior", options->prior, "0: uniform prior 1; N > 0: sample size N")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    estimateCommand->add_option("-o,--output", options->out, "network file to write")->required();
    estimateCommand->callback([&context, options] {
        runCommand(context, [&] {
            return estimate(context, options->network, options->data, options->prior, options->out);
        });
    });

    CLI::App* orderCommand = app.add_subcommand(
        "check-order",
        "Load a partial-order file into a network and report its pairs and conflicts");
    orderCommand->add_option("--network", options->network, "network file (.bn)")->required();
    orderCommand->add_option("--order", options->order, "partial-order file (.txt)")->required();
    orderCommand->callback([&context, options] {
        runCommand(context, [&] { return checkOrder(context, options->network, options->order); });
    });
}

}  // namespace quillmap
