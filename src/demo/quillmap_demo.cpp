// A small demonstration of the core: reads a data file, builds a network with one node per
// gene, discretizes every value into the node's states and prints how often each state occurs.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/prompter.h"
#include "common/user_error.h"
#include "data/data_set.h"
#include "model/bayes_net.h"
#include "model/canvas_node.h"
#include "model/node_states.h"

namespace {

using namespace quillmap;

// Messages go to standard error; there is nobody to ask.
class ConsolePrompter : public Prompter {
  public:
    void message(Severity severity, const std::string& text) override {
        std::cerr << (severity == Severity::Error     ? "error: "
                      : severity == Severity::Warning ? "warning: "
                                                      : "")
                  << text << '\n';
    }
    // loadFile reports through message() alone, so this answer and the empty paths below are never
    // asked for during the demo's load.
    Answer ask(QuestionKind, const std::string&) override { return Answer::Cancel; }
    std::filesystem::path chooseExistingFile(const std::string&,
                                             const std::vector<FileFilter>&) override {
        return {};
    }
    std::filesystem::path chooseSaveFile(const std::string&, const std::vector<FileFilter>&,
                                         const std::string&) override {
        return {};
    }
    std::filesystem::path chooseFolder(const std::string&) override { return {}; }
};

}  // namespace

// Exit status is 2 for a wrong argument count, 1 when loading or discretizing fails, and 0 once
// the table and summary are printed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quillmap-demo DATA.txt\n";
        return 2;
    }
    ConsolePrompter prompter;
    DataSet data;
    const std::filesystem::path path = argv[1];
    // extension() keeps its dot while loadFile compares with a bare "txt", so "genes.txt" is
    // passed as "txt". The min keeps substr in range when the path has no extension and the string
    // is empty.
    if (!data.loadFile(path,
                       path.extension().string().substr(
                           std::min<std::size_t>(1, path.extension().string().size())),
                       prompter)) {
        // A wrong extension or an unopenable file gets no message from loadFile, so this line is
        // the only sign of it; format errors have already been printed by the prompter.
        std::cerr << "Failed on opening database.\n";
        return 1;
    }

    CanvasNet net;
    const DataTypeDefaults defaults = *dataTypeDefaults(DataType::kLog2Expression);
    for (std::size_t row = 0; row < data.rowCount(); ++row) {
        // Nodes are laid out ten to a line, 120 apart across and 80 down: row 23 lands at x = 100
        // + 3 * 120 = 460, y = 100 + 2 * 80 = 260.
        auto node = std::make_unique<CanvasNode>(100 + static_cast<int>(row % 10) * 120,
                                                 100 + static_cast<int>(row / 10) * 80);
        node->name = data.rowLabel(row);
        setDataType(*node, DataType::kLog2Expression);
        setStatesText(*node, *defaults.states);
        setLimitsText(*node, *defaults.limits);
        if (!createDiscretizer(*node)) {
            std::cerr << "cannot discretize " << node->name << '\n';
            return 1;
        }
        // The move below leaves node empty, so the raw pointer is taken first.
        BnNode* added = node.get();
        net.addNode(std::move(node));
        added->rebuildTables();
    }

    std::printf("%zu genes x %zu experiments from %s\n", data.rowCount(), data.columnCount(),
                path.filename().string().c_str());
    std::printf("states %s, limits %s\n\n", defaults.states->c_str(), defaults.limits->c_str());
    std::printf("%-14s %6s %9s %4s %8s %11s\n", "gene", "down", "constant", "up", "missing",
                "intervened");
    try {
        for (const BnNode* node : net.bnNodes()) {
            // The dereference relies on the name being a copy of a stored row label, since findRow
            // matches bytes exactly and returns nothing otherwise.
            const std::size_t row = *data.findRow(node->name);
            std::vector<int> perState(node->stateCount(), 0);
            int missing = 0;
            int intervened = 0;
            for (std::size_t column = 0; column < data.columnCount(); ++column) {
                const StateCode code = discretize(*node, data.value(column, row));
                // Missing values must leave the loop here, before the code is tested for its sign
                // or turned into an index.
                if (code == kMissing) {
                    ++missing;
                    continue;
                }
                // A negative code marks an intervened value, which is still counted under its
                // state. With 10 experiments and 2 missing, the state counts add up to 8 however
                // many were intervened on.
                intervened += code < 0 ? 1 : 0;
                ++perState[stateIndexOf(code)];
            }
            // The fixed indices need at least three states per node, in the order of the column
            // headings.
            std::printf("%-14s %6d %9d %4d %8d %11d\n", node->name.c_str(), perState[0],
                        perState[1], perState[2], missing, intervened);
        }
    } catch (const UserError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    // The cell count is read from the first node alone, with 0 standing in for an empty network.
    std::printf("\nnetwork: %zu nodes, %zu edges, each node with %llu-cell tables\n",
                net.nodeCount(), net.edgeCount(),
                static_cast<unsigned long long>(
                    net.bnNodes().begin() == net.bnNodes().end()
                        ? 0
                        : (*net.bnNodes().begin())->tables.expertCpd->cellCount()));
    return 0;
}
