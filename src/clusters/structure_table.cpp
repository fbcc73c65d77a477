/*
 * Tabulates the directed edges of the stored networks: one row per network, one column per ordered
 * pair of the reference's nodes, 1 for an edge and 0 for none. The table comes in two forms,
 * tab-separated text for an outside program and a labelled matrix that is clustered directly. Both
 * take their columns from the same index and their rows from the ascending list of the store, so
 * row k means the same network in either form.
 */
#include "clusters/structure_table.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "common/atomic_file.h"
#include "common/number_format.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

constexpr const char* kSaveFirst =
    "The program will generate an input file for cluster3.0, in which the current stored best "
    "networks might have different names.  It is recommendated to save those networks on disk "
    "to make it possible to trace them later.  Do you want to save the networks now?";
constexpr const char* kWriteFailed = "Can't open file to write\n";

// Cells of the table the clustering takes at most: the gene-cluster reader's own limit.
constexpr std::size_t kMaxTableCells = std::size_t{1} << 26;

std::string cannotOpen(const std::filesystem::path& path) {
    return "Fail to Save: can not open file" + path.string() + " to save";
}

// The reference's nodes in ascending id order, their positions by id, and the column of each
// ordered pair (a, b): a as the outer index, b the inner one, a == b left out.
struct PairColumns {
    explicit PairColumns(const BayesNet& reference) {
        for (const BnNode* node : reference.bnNodes()) {
            nodes.push_back(node);
        }
        // Sorting by id fixes the column order whatever order bnNodes gives. The positions are
        // filled in afterwards because they are indexes into the sorted vector.
        std::sort(nodes.begin(), nodes.end(),
                  [](const BnNode* a, const BnNode* b) { return a->id() < b->id(); });
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            position[nodes[i]->id()] = i;
        }
    }
    std::size_t count() const { return nodes.size() * (nodes.empty() ? 0 : nodes.size() - 1); }
    // Each outer node a has a block of n - 1 columns, and b moves down by one once it is past the
    // omitted a. With 3 nodes, (0, 1) is 0, (0, 2) is 1, (1, 0) is 2 and (1, 2) is 1 * 2 + 2 - 1 =
    // 3. The two must differ.
    std::size_t column(std::size_t a, std::size_t b) const {
        return a * (nodes.size() - 1) + b - (b > a);
    }
    // Calls set(column) for each edge of the entry between two reference nodes.
    template <typename Set>
    void forEachEdge(const StoredNetwork& entry, Set set) const {
        for (const auto& [from, to] : entry.edges()) {
            const auto a = position.find(from);
            const auto b = position.find(to);
            // An edge with an end outside the reference, or from a node to itself, has no column
            // and is left out.
            if (a != position.end() && b != position.end() && a->second != b->second) {
                set(column(a->second, b->second));
            }
        }
    }

    std::vector<const BnNode*> nodes;
    std::unordered_map<ElementId, std::size_t> position;
};

// StructureClusterLoad checks for the word "~best" + k and for a score equal at formatGeneral's
// precision, so this form and those checks have to change together.
std::string rowName(std::size_t k, const StoredNetwork& entry) {
    return "~best" + std::to_string(k) + ' ' + formatGeneral(entry.score());
}

}  // namespace

void writeStructureTable(std::ostream& out, const BayesNet& reference,
                         const std::vector<const StoredNetwork*>& ascending) {
    const PairColumns columns(reference);
    const std::vector<const BnNode*>& nodes = columns.nodes;
    const std::size_t n = nodes.size();
    const auto column = [&columns](std::size_t a, std::size_t b) { return columns.column(a, b); };
    const std::size_t pairs = columns.count();

    std::string line = "GID\tNAME\t";
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            if (a != b) {
                line += nodes[a]->name + "->" + nodes[b]->name;
                // The loops visit pairs in column order, so the last column ends the line: column
                // 5 with 3 nodes.
                line += column(a, b) + 1 < pairs ? '\t' : '\n';
            }
        }
    }
    // With fewer than two nodes there is no last column to end the line.
    if (pairs == 0) {
        line += '\n';
    }
    out << line;

    std::vector<char> cells(pairs);
    for (std::size_t k = 1; k <= ascending.size(); ++k) {
        const StoredNetwork& entry = *ascending[k - 1];
        // The buffer is reused, so the edges of the network before are wiped first.
        std::fill(cells.begin(), cells.end(), '0');
        columns.forEachEdge(entry, [&cells](std::size_t c) { cells[c] = '1'; });
        line = "~best" + std::to_string(k) + '\t' + rowName(k, entry) + '\t';
        for (std::size_t c = 0; c < pairs; ++c) {
            line += cells[c];
            line += c + 1 < pairs ? '\t' : '\n';
        }
        if (pairs == 0) {
            line += '\n';
        }
        out << line;
    }
}

void structureTableMatrix(const BayesNet& reference,
                          const std::vector<const StoredNetwork*>& ascending,
                          CdtLabels& labels, ExpressionMatrix& matrix) {
    const PairColumns columns(reference);
    const std::size_t pairs = columns.count();
    // Dividing the limit keeps the product from overflowing, and the first test rules out a zero
    // divisor. With 90 nodes there are 8010 pairs, so 8378 networks pass and 8379 are refused. The
    // throw comes before labels and matrix are changed.
    if (pairs != 0 && ascending.size() > kMaxTableCells / pairs) {
        throw UserError("The table of " + std::to_string(ascending.size()) + " networks and " +
                        std::to_string(pairs) + " node pairs is too large to cluster here");
    }
    labels = CdtLabels{};
    labels.idHeader = "GID";
    // Names are pushed in the order column() counts, so label c belongs to matrix column c.
    for (std::size_t a = 0; a < columns.nodes.size(); ++a) {
        for (std::size_t b = 0; b < columns.nodes.size(); ++b) {
            if (a != b) {
                labels.columns.push_back(columns.nodes[a]->name + "->" + columns.nodes[b]->name);
            }
        }
    }
    matrix = ExpressionMatrix{};
    matrix.rows = ascending.size();
    matrix.columns = pairs;
    matrix.values.assign(matrix.rows * pairs, 0.0);
    // An absent edge is a value of 0, not a missing cell, so every cell counts in the distances.
    matrix.present.assign(matrix.rows * pairs, 1);
    for (std::size_t k = 1; k <= ascending.size(); ++k) {
        const StoredNetwork& entry = *ascending[k - 1];
        labels.ids.push_back("~best" + std::to_string(k));
        labels.names.push_back(rowName(k, entry));
        double* row = matrix.values.data() + (k - 1) * pairs;
        columns.forEachEdge(entry, [row](std::size_t c) { row[c] = 1.0; });
    }
}

bool clusterStructureTable(const AveragedDocument& document, const std::string& base,
                           Distance distance, Linkage linkage, const ProgressSink& progress,
                           const Cancellation& cancel) {
    const CanvasNet* reference = document.reference();
    if (reference == nullptr) {
        // No message is shown on this path, so the caller has to report the exception.
        throw UserError("The averaged network has no stored networks");
    }
    CdtLabels labels;
    ExpressionMatrix matrix;
    structureTableMatrix(*reference, storeAscending(document.store()), labels, matrix);
    return writeRowClustering(base, labels, matrix, distance, linkage, progress, cancel);
}

bool writeStructureTableFile(AveragedDocument& document, const std::filesystem::path& path) {
    Prompter& prompter = document.prompter();
    const CanvasNet* reference = document.reference();
    if (reference == nullptr) {
        prompter.message(Severity::Error, cannotOpen(path));
        return false;
    }
    const std::vector<const StoredNetwork*> list = storeAscending(document.store());
    bool written = false;
    // Two failures are told apart: an exception shows kWriteFailed, a plain false from
    // writeFileAtomically gives the message with the path.
    try {
        written = writeFileAtomically(path, [&](std::ostream& out) {
            writeStructureTable(out, *reference, list);
        });
    } catch (const std::exception&) {
        prompter.message(Severity::Error, kWriteFailed);
        return false;
    }
    if (!written) {
        prompter.message(Severity::Error, cannotOpen(path));
    }
    return written;
}

bool generateStructureTable(AveragedDocument& document,
                            const std::function<void()>& saveTopNetworks,
                            std::filesystem::path* written) {
    Prompter& prompter = document.prompter();
    // The answer only decides whether the networks are saved first; the export goes on either way.
    if (prompter.ask(QuestionKind::YesNo, kSaveFirst) == Answer::Yes) {
        saveTopNetworks();
    }
    const std::filesystem::path path = prompter.chooseSaveFile(
        "Save the input file for cluster 3.0 as", {{"All Files (*.*)", "*.*"}}, "cluster.txt");
    if (path.empty() || !writeStructureTableFile(document, path)) {
        return false;
    }
    // Set only after success, so a cancelled or failed call leaves the caller's path as it was;
    // null is allowed.
    if (written != nullptr) {
        *written = path;
    }
    return true;
}

}  // namespace quillmap
