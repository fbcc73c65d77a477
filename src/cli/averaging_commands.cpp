// Subcommands on averaged networks: average learned networks into a ".matrix" file, list its
// edges for drawing tools, write its top networks, and compare the two prior settings of a
// learning run.
#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "averaging/averaged_document.h"
#include "averaging/both_priors.h"
#include "averaging/edge_listing.h"
#include "averaging/file_choosers.h"
#include "averaging/reference_commands.h"
#include "averaging/top_networks.h"
#include "averaging/unweighted_average.h"
#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/progress_display.h"
#include "common/number_format.h"
#include "common/random.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

// Values the parser fills for the average command. folders has at least one entry, matrices may
// stay empty, and average() checks the combinations.
struct AverageOptions {
    std::vector<std::string> folders;
    std::vector<std::string> matrices;
    std::string out;
    bool unweighted = false;
    bool yes = false;
};

// format holds one of the four names the parser admits; listEdges relies on that.
struct EdgesOptions {
    std::string file;
    double threshold = 0.6;
    std::string format = "tsv";
};

// An empty saveBest, saveMatrix, sample or reevaluate means the option was not given, and top()
// wants just one of them filled. sample holds two strings, the number and then the folder. Without
// a seed the clock supplies one.
struct TopOptions {
    std::string file;
    std::string saveBest;
    std::string saveMatrix;
    std::vector<std::string> sample;
    std::string reevaluate;
    std::string out;
    double range = 2.0;
    std::optional<std::uint64_t> seed;
    bool yes = false;
};

// data stays empty when no data file is named and is passed on that way.
struct BothPriorsOptions {
    std::string learnFolder;
    std::string out;
    std::string data;
    bool yes = false;
};

// An output folder named on the command line: made when missing; its "~*.bn" files are
// overwritten only with consent.
bool prepareOutputFolder(CliContext& context, const std::filesystem::path& folder) {
    // The error code only keeps create_directories from throwing; the test below decides, so a
    // folder that already exists passes and a plain file of that name does not.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        throw UserError("cannot create the output folder " + folder.string());
    }
    return confirmOutputFolder(context.prompter, folder);
}

// Prints one tab-separated line, for instance averaged, the path, 37 nodes, 500 stored networks
// and 46 edges.
void printDocument(const std::string& what, const std::filesystem::path& path,
                   const AveragedDocument& document) {
    std::cout << what << '\t' << path.string() << '\t' << document.averaged().nodes().size()
              << " nodes\t" << document.store().size() << " stored networks\t"
              << document.averaged().edges().size() << " edges\n";
}

// Either counts one folder's networks evenly or imports folder after folder and then the matrices
// into the same document. The output file is saved only when these steps have all succeeded; an
// earlier false return leaves it unwritten.
bool average(CliContext& context, const AverageOptions& options) {
    context.prompter.setAssumeYes(options.yes);
    if (options.unweighted && (options.folders.size() != 1 || !options.matrices.empty())) {
        throw UserError("--unweighted averages the networks of one folder, without --matrix");
    }
    AveragedDocument document(context.prompter, context.state);
    if (options.unweighted) {
        if (!averageWithoutWeighting(document, options.folders.front())) {
            return false;
        }
    } else {
        for (const std::string& folder : options.folders) {
            // Progress goes to the error stream, so it does not mix with the result line on
            // standard output.
            if (!document.importNetworksFrom(folder, progressDisplay(std::cerr))) {
                return false;
            }
        }
        for (const std::string& matrix : options.matrices) {
            if (!document.importAverageNetworkFrom(matrix)) {
                return false;
            }
        }
    }
    if (!document.save(options.out)) {
        return false;
    }
    printDocument("averaged", options.out, document);
    return true;
}

bool listEdges(CliContext& context, const EdgesOptions& options) {
    AveragedDocument document(context.prompter, context.state);
    if (!document.open(options.file)) {
        return false;
    }
    // The format is dereferenced without a test: the parser's IsMember check limits the names, so
    // a new format has to be known in both places.
    std::cout << edgeListing(document.averaged(), options.threshold, *edgeFormatNamed(options.format));
    return true;
}

// Reads the whole text as a count. std::stoull stops at the first character it cannot use, so
// "12x" leaves used at 2 against a length of 3 and is refused.
std::size_t sampleCount(const std::string& text) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used);
    } catch (const std::exception&) {
        // Conversion failures, empty text and overflow among them, are marked by 0, which also
        // ends the condition below before front() could touch an empty text.
        used = 0;
    }
    // The minus is tested by itself because std::stoull accepts "-5" and wraps it to a huge
    // number.
    if (used == 0 || used != text.size() || text.front() == '-') {
        throw UserError("not a number of networks: " + text);
    }
    return static_cast<std::size_t>(value);
}

// Checks the options first, then opens the file and runs the one chosen action; the other actions
// return from their own branches, so re-scoring is what remains at the end.
bool top(CliContext& context, const TopOptions& options) {
    context.prompter.setAssumeYes(options.yes);
    // Each given action adds 1, so both none and two are refused by the test against 1.
    const int actions = (options.saveBest.empty() ? 0 : 1) + (options.saveMatrix.empty() ? 0 : 1) +
                        (options.sample.empty() ? 0 : 1) + (options.reevaluate.empty() ? 0 : 1);
    if (actions != 1) {
        throw UserError("give one of --save-best, --save-matrix, --sample and --reevaluate");
    }
    if (!options.reevaluate.empty() && options.out.empty()) {
        throw UserError("--reevaluate needs -o NEW.matrix");
    }
    if (options.reevaluate.empty() && !options.out.empty()) {
        throw UserError("-o goes with --reevaluate");
    }
    // Parse what can be wrong before anything is read or written.
    const std::size_t count = options.sample.empty() ? 0 : sampleCount(options.sample.front());

    AveragedDocument document(context.prompter, context.state);
    if (!document.open(options.file)) {
        return false;
    }
    if (!options.saveBest.empty()) {
        // The && keeps the networks from being written when consent to overwrite is refused.
        return prepareOutputFolder(context, options.saveBest) &&
               saveTopNetworks(document, options.saveBest, options.range);
    }
    if (!options.saveMatrix.empty()) {
        return saveTopNetworksAsAveraged(document, options.saveMatrix, options.range);
    }
    if (!options.sample.empty()) {
        // Seeds before the draws in sampleNetworks; the current time serves when no seed was
        // given.
        seedThreadRandom(options.seed.value_or(static_cast<std::uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count())));
        // sampleNetworks has the same test, but here it comes before the output folder is created
        // or consent is asked.
        if (count > document.store().size()) {
            context.prompter.message(Severity::Error, "Exceed maximum size");
            return false;
        }
        return prepareOutputFolder(context, options.sample.back()) &&
               sampleNetworks(document, count, options.sample.back());
    }
    // reEvaluateWithData returns false without a message in this case, so the reason is given
    // here.
    if (!canReEvaluate(document)) {
        throw UserError("the averaged network has no reference network or no stored networks");
    }
    // The || skips the save when re-scoring fails, so the output file is written only from a
    // complete set of new scores.
    if (!reEvaluateWithData(document, options.reevaluate) || !document.save(options.out)) {
        return false;
    }
    printDocument("reevaluated", options.out, document);
    return true;
}

// Prepares the output folder before the learning run is evaluated, so a refusal costs no work.
bool bothPriors(CliContext& context, const BothPriorsOptions& options) {
    context.prompter.setAssumeYes(options.yes);
    if (!prepareOutputFolder(context, options.out)) {
        return false;
    }
    // Both prior settings are evaluated: no single one applies.
    context.state.selectedPrior = kPriorUnset;
    AveragedDocument document(context.prompter, context.state);
    if (!bothParameters(document, options.learnFolder, options.out, options.data)) {
        return false;
    }
    std::cout << "bothgood\t" << (std::filesystem::path(options.out) / "~bothgood.txt").string()
              << '\n';
    return true;
}

}  // namespace

// Registers the four subcommands with their options. The callbacks run during parsing, after this
// function has returned, so each holds its options through a copied shared_ptr; context is
// captured by reference and has to outlive the parse.
void addAveragingCommands(CLI::App& app, CliContext& context) {
    auto averageOptions = std::make_shared<AverageOptions>();
    CLI::App* averageCommand = app.add_subcommand(
        "average", "Average the network files of learning-run folders into a .matrix file");
    averageCommand->add_option("folders", averageOptions->folders, "folders of network files (.bn)")
        ->required()
        ->check(CLI::ExistingDirectory);
    averageCommand->add_option("-o,--out", averageOptions->out, "averaged network file (.matrix)")
        ->required();
    averageCommand
        ->add_option("--matrix", averageOptions->matrices,
                     "another averaged network over the same nodes to merge (.matrix)")
        ->check(CLI::ExistingFile);
    // The limits that come with this flag, one folder and no matrix, are enforced in average().
    averageCommand->add_flag("--unweighted", averageOptions->unweighted,
                             "count every network once instead of by its posterior weight");
    averageCommand->add_flag("--yes", averageOptions->yes,
                             "skip unreadable or mismatched network files instead of stopping");
    averageCommand->callback([&context, averageOptions] {
        runCommand(context, [&] { return average(context, *averageOptions); });
    });

    auto edgesOptions = std::make_shared<EdgesOptions>();
    CLI::App* edgesCommand = app.add_subcommand(
        "edges", "List the averaged edges whose confidence reaches a threshold, strongest first");
    edgesCommand->add_option("file", edgesOptions->file, "averaged network file (.matrix)")
        ->required();
    edgesCommand->add_option("--threshold", edgesOptions->threshold, "lowest confidence listed")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    edgesCommand
        ->add_option("--format", edgesOptions->format,
                     "tsv (FROM, TO, confidence), dot, graphml or sif (Cytoscape)")
        ->check(CLI::IsMember({"tsv", "dot", "graphml", "sif"}))
        ->capture_default_str();
    edgesCommand->callback([&context, edgesOptions] {
        runCommand(context, [&] { return listEdges(context, *edgesOptions); });
    });

    auto topOptions = std::make_shared<TopOptions>();
    CLI::App* topCommand = app.add_subcommand(
        "top", "Write the top stored networks of a .matrix file, sample them or re-score them");
    topCommand->add_option("file", topOptions->file, "averaged network file (.matrix)")->required();
    topCommand->add_option("--save-best", topOptions->saveBest,
                           "folder for ~best1.bn, ~best2.bn, ... (the best last) and "
                           "~sortbest.txt");
    topCommand->add_option("--save-matrix", topOptions->saveMatrix,
                           "new .matrix file of the networks within range");
    // A negative range would put the floor above the best score, so the parser refuses it.
    topCommand->add_option("--range", topOptions->range, "score range below the best score")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    // Exactly two values are taken, which is what lets top() use front() as the number and back()
    // as the folder.
    topCommand->add_option("--sample", topOptions->sample, "N DIR: N networks drawn at random")
        ->expected(2);
    topCommand->add_option("--seed", topOptions->seed, "seed of the random draw");
    topCommand->add_option("--reevaluate", topOptions->reevaluate,
                           "data file (.txt) to score every stored network on");
    // Left optional for the parser, because top() demands it with --reevaluate and refuses it
    // without.
    topCommand->add_option("-o,--out", topOptions->out, "re-scored .matrix file");
    topCommand->add_flag("--yes", topOptions->yes, "overwrite ~*.bn files in the output folder");
    topCommand->callback(
        [&context, topOptions] { runCommand(context, [&] { return top(context, *topOptions); }); });

    auto bothOptions = std::make_shared<BothPriorsOptions>();
    CLI::App* bothCommand = app.add_subcommand(
        "both-priors",
        "Keep the networks of a learning run that score well under both priors 0 and 5");
    // The learning folder must exist already, while the output folder is made on demand by
    // prepareOutputFolder.
    bothCommand
        ->add_option("folder", bothOptions->learnFolder,
                     "learning output folder (with ~prior=0 and ~prior=5)")
        ->required()
        ->check(CLI::ExistingDirectory);
    bothCommand->add_option("-o,--out", bothOptions->out, "folder for ~bothgood.txt and networks")
        ->required();
    bothCommand->add_option("--data", bothOptions->data,
                            "data file (.txt) to score networks whose files lack a score");
    bothCommand->add_flag("--yes", bothOptions->yes,
                          "overwrite ~*.bn files in the output folder; skip bad network files");
    bothCommand->callback([&context, bothOptions] {
        runCommand(context, [&] { return bothPriors(context, *bothOptions); });
    });
}

}  // namespace quillmap
