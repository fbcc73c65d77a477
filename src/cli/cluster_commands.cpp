// Subcommands on gene clusters and structure clustering: cluster the genes of a data file in
// Cluster 3.0's file layout, cut such a tree into cluster nodes of a network, and write and
// read back the Cluster 3.0 table of an averaged network's stored structures.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "averaging/averaged_document.h"
#include "averaging/file_choosers.h"
#include "cli/cli_context.h"
#include "cli/commands.h"
#include "clusters/cluster_output.h"
#include "clusters/identify_clusters.h"
#include "clusters/read_clusters.h"
#include "clusters/structure_clusters.h"
#include "clusters/structure_table.h"
#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/user_error.h"
#include "model/network_file.h"

namespace quillmap {

namespace {

// Linkage and distance stay text until clusterGenes turns them into enum values. The defaults here
// name the same choices as the initial values there.
struct ClusterGenesOptions {
    std::string data;
    std::string out;
    std::string linkage = "average";
    std::string distance = "pearson";
};

// An empty data or dataOut means that the option was not given. The cutoff is kept as typed
// because readClusters takes that text as well as the parsed number.
struct GeneClustersOptions {
    std::string network;
    std::string cdt;
    std::string cutoff;
    std::string data;
    std::string out;
    std::string dataOut;
};

struct StructureTableOptions {
    std::string matrix;
    std::string out;
};

struct LoadStructureOptions {
    std::string matrix;
    std::string gci;
};

bool clusterGenes(CliContext& context, const ClusterGenesOptions& options) {
    Distance distance = Distance::Pearson;
    Linkage linkage = Linkage::Average;
    // The results of the two parse calls are not tested, because the IsMember lists in
    // addClusterCommands limit which names can arrive here. A name added to those lists has to be
    // known to these functions too.
    parseDistance(options.distance, distance);
    parseLinkage(options.linkage, linkage);
    if (!clusterDataFile(options.data, options.out, distance, linkage, context.prompter)) {
        return false;
    }
    std::cout << "clustered\t" << options.out << ".cdt\t" << options.out << ".gtr\n";
    return true;
}

// The data with one more row per cluster: its name and its profile values written with 40
// significant digits, the text the window discretizes, so that reading the file back gives
// every cluster node the states it has in the window. Experiments without a value stay empty.
void writeDataWithClusters(std::ostream& out, const BayesNet& net) {
    // The clusters must be present, as they are dereferenced without a test; geneClusters calls
    // this only after readClusters has succeeded.
    const GeneClusterData& clusters = *net.geneClusters;
    // A bound data set writes its own header and rows, and the clusters follow as further rows.
    // Without one only a header is made from the experiment names: for e1 and e2 it is "node",
    // "e1" and "e2", separated by tabs.
    if (net.dataSet) {
        net.dataSet->writeTable(out);
    } else {
        out << "node";
        for (const auto& [index, name] : clusters.experimentNames) {
            out << '\t' << name;
        }
        out << '\n';
    }
    for (std::size_t i = 0; i < clusters.clusters.size(); ++i) {
        // Names are looked up by the cluster's index, and at() throws if a cluster has no name
        // instead of writing a row without one.
        std::string line = clusters.clusterNames.at(static_cast<std::uint32_t>(i));
        for (std::size_t j = 0; j < clusters.profiles[i].size(); ++j) {
            // The tab is written before the test for a value, so that a gap keeps its column. A
            // profile of 1.5, nothing and 2 becomes the name, "1.5", an empty cell and "2";
            // without the tab the 2 would move under the second experiment.
            line += '\t';
            if (clusters.profilePresent[i][j]) {
                appendGeneral(line, clusters.profiles[i][j], 40);
            }
        }
        out << line << '\n';
    }
}

// The cutoff and the file extension are checked before any file is read. The data, if given, is
// bound to the network before the tree is cut, and the optional data file is written before the
// network file, so a failure there leaves the network file unwritten. The cluster files come from
// readClusters and may already exist by then.
bool geneClusters(CliContext& context, const GeneClustersOptions& options) {
    const std::optional<double> cutoff = checkCutoff(options.cutoff, context.prompter);
    if (!cutoff) {
        return false;
    }
    const std::filesystem::path cdt = options.cdt;
    // The extension includes its dot and is compared with case, so "genes.CDT" is refused.
    if (cdt.extension() != ".cdt") {
        context.prompter.message(Severity::Error, "Only .cdt file can be selected");
        return false;
    }
    std::unique_ptr<CanvasNet> net = readNetworkFile(options.network);
    if (!options.data.empty() && !loadDataFile(*net, options.data, context.prompter)) {
        return false;
    }
    // There is nobody to review the tree in a command-line run, so the reviewer accepts it as it
    // stands.
    const ClusterReviewer confirm = [](ClusterTreeReview&) { return true; };
    if (!readClusters(*net, cdt, "cdt", options.cutoff, *cutoff, confirm, context.prompter)) {
        context.prompter.message(Severity::Error,
                                 "Error: Failure in writing to gci/_cluster.cdt files \n");
        return false;
    }
    // This reference points into the network, which has to stay alive until the last line is
    // printed.
    const GeneClusterData& clusters = *net->geneClusters;
    if (!options.dataOut.empty()) {
        // The first profile stands for the width of them all, and with no clusters the width is 0.
        const std::size_t experiments =
            clusters.profiles.empty() ? 0 : clusters.profiles.front().size();
        // Cluster rows go under the data set's own header, so the widths must agree: ten-value
        // profiles under twelve data columns would leave each row two cells short, and the command
        // stops before writing. Without a data set there is nothing to compare, since the header
        // then comes from the clusters' experiment names.
        if (net->dataSet && net->dataSet->columnCount() != experiments) {
            throw UserError("the clusters have " + std::to_string(experiments) +
                            " experiments and the data " +
                            std::to_string(net->dataSet->columnCount()) +
                            ": no data file with clusters is written");
        }
        if (!writeFileAtomically(options.dataOut, [&](std::ostream& out) {
                writeDataWithClusters(out, *net);
            })) {
            throw UserError("cannot write " + options.dataOut);
        }
    }
    if (!writeFileAtomically(options.out, [&](std::ostream& out) { writeNetwork(out, *net); })) {
        throw UserError("cannot write " + options.out);
    }
    std::cout << "clusters\t" << clusters.clusters.size() << "\t" << clusters.clusterFileBase
              << ".gci\t" << clusters.clusterFileBase << "_cluster.cdt\n"
              << "network\t" << options.out << "\t" << net->nodeCount() << " nodes\n";
    return true;
}

// Opens the averaged network with the application state shared through the context. A network that
// opens but stores no structures is an error here, because the table would have no networks to
// describe.
bool structureTable(CliContext& context, const StructureTableOptions& options) {
    AveragedDocument document(context.prompter, context.state);
    if (!document.open(options.matrix)) {
        return false;
    }
    if (document.store().empty()) {
        throw UserError("the averaged network has no stored networks");
    }
    if (!writeStructureTableFile(document, options.out)) {
        return false;
    }
    std::cout << "table\t" << options.out << "\t" << document.store().size() << " networks\n";
    return true;
}

// Follows the same opening steps as structureTable, then hands the .gci file to
// loadStructureClusters, which does the work on the stored networks.
bool loadStructure(CliContext& context, const LoadStructureOptions& options) {
    AveragedDocument document(context.prompter, context.state);
    if (!document.open(options.matrix)) {
        return false;
    }
    if (document.store().empty()) {
        throw UserError("the averaged network has no stored networks");
    }
    if (!loadStructureClusters(document, options.gci)) {
        return false;
    }
    // The printed path lies beside the .gci file, not in the working directory: "run/a.gci" gives
    // "run/summary.txt". A bare "a.gci" has an empty parent, and the path is then just
    // "summary.txt".
    const std::filesystem::path folder = std::filesystem::path(options.gci).parent_path();
    std::cout << "summary\t" << (folder / "summary.txt").string() << '\n';
    return true;
}

}  // namespace

// Each subcommand has its own options object, kept alive by the shared pointer in its callback,
// which runs after this function has returned. The context is captured by reference and must live
// as long as the app is used.
void addClusterCommands(CLI::App& app, CliContext& context) {
    auto genes = std::make_shared<ClusterGenesOptions>();
    CLI::App* genesCommand = app.add_subcommand(
        "cluster-genes",
        "Cluster the genes of a data file hierarchically into Cluster 3.0 .cdt and .gtr files");
    // ExistingFile is checked while the arguments are parsed, so a missing input is refused by the
    // parser and the body does not run.
    genesCommand->add_option("data", genes->data, "data file (.txt)")
        ->required()
        ->check(CLI::ExistingFile);
    genesCommand->add_option("-o,--out", genes->out, "BASE: writes BASE.cdt and BASE.gtr")
        ->required();
    genesCommand->add_option("--linkage", genes->linkage, "pairwise linkage")
        ->check(CLI::IsMember({"average", "complete", "single", "centroid"}))
        ->capture_default_str();
    genesCommand
        ->add_option("--distance", genes->distance,
                     "pearson (1 - centred correlation), uncentered, absolute or euclidean")
        ->check(CLI::IsMember({"pearson", "uncentered", "absolute", "euclidean"}))
        ->capture_default_str();
    genesCommand->callback(
        [&context, genes] { runCommand(context, [&] { return clusterGenes(context, *genes); }); });

    auto clusters = std::make_shared<GeneClustersOptions>();
    CLI::App* clustersCommand = app.add_subcommand(
        "gene-clusters",
        "Cut a Cluster 3.0 gene tree at a correlation cutoff and add one node per cluster");
    clustersCommand->add_option("--network", clusters->network, "network file (.bn)")
        ->required()
        ->check(CLI::ExistingFile);
    clustersCommand
        ->add_option("--cdt", clusters->cdt, "Cluster 3.0 data file; its .gtr file lies beside it")
        ->required()
        ->check(CLI::ExistingFile);
    // No range is checked here because the option is text; checkCutoff does that at the start of
    // geneClusters.
    clustersCommand
        ->add_option("--cutoff", clusters->cutoff,
                     "correlation cutoff between 0 and 1; it also names the cluster files")
        ->required();
    clustersCommand->add_option("--data", clusters->data, "data file (.txt) to bind first")
        ->check(CLI::ExistingFile);
    clustersCommand->add_option("-o,--out", clusters->out, "network file to write (.bn)")
        ->required();
    // This works without --data too; the file then holds a header and the cluster rows alone.
    clustersCommand->add_option("--data-out", clusters->dataOut,
                                "data file with one more row per cluster profile");
    clustersCommand->callback([&context, clusters] {
        runCommand(context, [&] { return geneClusters(context, *clusters); });
    });

    auto table = std::make_shared<StructureTableOptions>();
    CLI::App* tableCommand = app.add_subcommand(
        "structure-table",
        "Write the Cluster 3.0 input table of the stored networks of a .matrix file");
    tableCommand->add_option("matrix", table->matrix, "averaged network file (.matrix)")
        ->required()
        ->check(CLI::ExistingFile);
    tableCommand->add_option("-o,--out", table->out, "table to write (cluster.txt)")->required();
    tableCommand->callback([&context, table] {
        runCommand(context, [&] { return structureTable(context, *table); });
    });

    auto load = std::make_shared<LoadStructureOptions>();
    CLI::App* loadCommand = app.add_subcommand(
        "load-structure-clusters",
        "Write the networks of each cluster of a .gci file and the summary of their weights");
    loadCommand->add_option("matrix", load->matrix, "averaged network file (.matrix)")
        ->required()
        ->check(CLI::ExistingFile);
    loadCommand->add_option("gci", load->gci, "cluster information file (.gci)")
        ->required()
        ->check(CLI::ExistingFile);
    loadCommand->callback(
        [&context, load] { runCommand(context, [&] { return loadStructure(context, *load); }); });
}

}  // namespace quillmap
