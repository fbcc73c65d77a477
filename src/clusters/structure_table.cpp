#include "clusters/structure_table.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "common/atomic_file.h"
#include "common/number_format.h"

namespace quillmap {

namespace {

constexpr const char* kSaveFirst =
    "The program will generate an input file for cluster3.0, in which the current stored best "
    "networks might have different names.  It is recommendated to save those networks on disk "
    "to make it possible to trace them later.  Do you want to save the networks now?";
constexpr const char* kWriteFailed = "Can't open file to write\n";

std::string cannotOpen(const std::filesystem::path& path) {
    return "Fail to Save: can not open file" + path.string() + " to save";
}

}  // namespace

void writeStructureTable(std::ostream& out, const BayesNet& reference,
                         const std::vector<const StoredNetwork*>& ascending) {
    std::vector<const BnNode*> nodes;
    for (const BnNode* node : reference.bnNodes()) {
        nodes.push_back(node);
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const BnNode* a, const BnNode* b) { return a->id() < b->id(); });
    const std::size_t n = nodes.size();
    std::unordered_map<ElementId, std::size_t> position;
    for (std::size_t i = 0; i < n; ++i) {
        position[nodes[i]->id()] = i;
    }
    // Column of pair (a, b): a as the outer index, b the inner one, a == b left out.
    const auto column = [n](std::size_t a, std::size_t b) { return a * (n - 1) + b - (b > a); };
    const std::size_t pairs = n * (n > 0 ? n - 1 : 0);

    std::string line = "GID\tNAME\t";
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            if (a != b) {
                line += nodes[a]->name + "->" + nodes[b]->name;
                line += column(a, b) + 1 < pairs ? '\t' : '\n';
            }
        }
    }
    if (pairs == 0) {
        line += '\n';
    }
    out << line;

    std::vector<char> cells(pairs);
    for (std::size_t k = 1; k <= ascending.size(); ++k) {
        const StoredNetwork& entry = *ascending[k - 1];
        std::fill(cells.begin(), cells.end(), '0');
        for (const auto& [from, to] : entry.edges()) {
            const auto a = position.find(from);
            const auto b = position.find(to);
            if (a != position.end() && b != position.end() && a->second != b->second) {
                cells[column(a->second, b->second)] = '1';
            }
        }
        const std::string name = "~best" + std::to_string(k);
        line = name + '\t' + name + ' ' + formatGeneral(entry.score()) + '\t';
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

bool writeStructureTableFile(AveragedDocument& document, const std::filesystem::path& path) {
    Prompter& prompter = document.prompter();
    const CanvasNet* reference = document.reference();
    if (reference == nullptr) {
        prompter.message(Severity::Error, cannotOpen(path));
        return false;
    }
    const std::vector<const StoredNetwork*> list = storeAscending(document.store());
    bool written = false;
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
                            const std::function<void()>& saveTopNetworks) {
    Prompter& prompter = document.prompter();
    if (prompter.ask(QuestionKind::YesNo, kSaveFirst) == Answer::Yes) {
        saveTopNetworks();
    }
    const std::filesystem::path path = prompter.chooseSaveFile(
        "Save the input file for cluster 3.0 as", {{"All Files (*.*)", "*.*"}}, "cluster.txt");
    if (path.empty()) {
        return false;
    }
    return writeStructureTableFile(document, path);
}

}  // namespace quillmap
