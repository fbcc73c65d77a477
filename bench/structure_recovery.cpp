// How close learned structures come to a planted one, and how well they score: for each
// learned structure, its edge count, the structural Hamming distance to the planted network
// (node pairs whose edge is missing, extra or reversed; a pair joined both ways counts as
// reversed), the precision and recall of its skeleton, and its score under one prior setting
// (complete data; "-" when it has a cycle or a family the score cannot take). Prints one
// Markdown row per structure:
//   bench_structure_recovery NODES.bn DATA.txt TRUTH.bn PRIOR LABEL=FILE...
// FILE (after the last "=") is a network (.bn) or a text of "FROM<TAB>TO..." lines (what
// `quillmap edges` and bench/weka/weka_edges.awk write).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/unattended_prompter.h"
#include "common/user_error.h"
#include "editing/network_document.h"
#include "learning/structure_search.h"
#include "model/network_file.h"

namespace {

using quillmap::ElementId;
using NamedEdge = std::pair<std::string, std::string>;

std::vector<NamedEdge> edgesOfNetwork(const std::string& path) {
    const auto net = quillmap::readNetworkFile(path);
    std::vector<NamedEdge> edges;
    for (const quillmap::BnNode* node : net->bnNodes()) {
        for (const quillmap::BnNode* parent : node->parentNodes()) {
            edges.emplace_back(parent->name, node->name);
        }
    }
    return edges;
}

std::vector<NamedEdge> edgesOfList(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw quillmap::UserError("cannot read " + path);
    }
    std::vector<NamedEdge> edges;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string from;
        std::string to;
        if (std::getline(fields, from, '\t') && std::getline(fields, to, '\t')) {
            edges.emplace_back(from, to);
        }
    }
    return edges;
}

struct Recovery {
    std::size_t edges = 0;
    std::size_t distance = 0;
    double precision = 0.0;
    double recall = 0.0;
};

Recovery compare(const std::vector<NamedEdge>& truth, const std::vector<NamedEdge>& learned) {
    // Per unordered pair: bit 1 for an edge low -> high, bit 2 for high -> low.
    const auto pairOf = [](const NamedEdge& e) {
        return e.first < e.second ? e : NamedEdge{e.second, e.first};
    };
    const auto bitOf = [](const NamedEdge& e) { return e.first < e.second ? 1 : 2; };
    std::map<NamedEdge, int> planted;
    std::map<NamedEdge, int> found;
    for (const NamedEdge& e : truth) {
        planted[pairOf(e)] |= bitOf(e);
    }
    for (const NamedEdge& e : learned) {
        found[pairOf(e)] |= bitOf(e);
    }
    Recovery r;
    r.edges = learned.size();
    std::size_t shared = 0;
    for (const auto& [pair, bits] : found) {
        const auto it = planted.find(pair);
        if (it == planted.end()) {
            ++r.distance;
        } else {
            ++shared;
            r.distance += bits != it->second ? 1 : 0;
        }
    }
    for (const auto& [pair, bits] : planted) {
        r.distance += found.count(pair) == 0 ? 1 : 0;
    }
    r.precision = found.empty() ? 0.0 : static_cast<double>(shared) / static_cast<double>(found.size());
    r.recall = planted.empty() ? 0.0 : static_cast<double>(shared) / static_cast<double>(planted.size());
    return r;
}

// Kahn's order over the edges: every node leaves it exactly when there is no cycle.
bool acyclic(const std::vector<quillmap::StoredNetwork::Edge>& edges, std::size_t ids) {
    std::vector<std::vector<ElementId>> children(ids);
    std::vector<std::size_t> parents(ids, 0);
    for (const auto& [from, to] : edges) {
        children[from].push_back(to);
        ++parents[to];
    }
    std::vector<ElementId> ready;
    for (std::size_t id = 0; id < ids; ++id) {
        if (parents[id] == 0) {
            ready.push_back(static_cast<ElementId>(id));
        }
    }
    std::size_t left = 0;
    while (!ready.empty()) {
        const ElementId id = ready.back();
        ready.pop_back();
        ++left;
        for (ElementId child : children[id]) {
            if (--parents[child] == 0) {
                ready.push_back(child);
            }
        }
    }
    return left == ids;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: bench_structure_recovery NODES.bn DATA.txt TRUTH.bn PRIOR LABEL=FILE...\n";
        return 2;
    }
    try {
        quillmap::UnattendedPrompter prompter;
        quillmap::NetworkDocument document(prompter);
        if (!document.open(argv[1]) ||
            document.loadDataCasesFrom(argv[2]) != quillmap::NetworkDocument::LoadResult::Loaded) {
            std::cerr << "cannot load " << argv[1] << " with " << argv[2] << "\n";
            return 1;
        }
        quillmap::CanvasNet& net = *document.network();
        const auto prior = static_cast<quillmap::PriorSetting>(std::stoi(argv[4]));
        net.setPrior(prior);
        quillmap::StructureSearch search(net);
        search.setLimits({std::nullopt, quillmap::kMaxNetworkCells});
        search.useStatsNet(net);
        const std::vector<NamedEdge> truth = edgesOfNetwork(argv[3]);
        std::printf("| structure | edges | SHD | skeleton precision | skeleton recall | score |\n");
        std::printf("|---|---|---|---|---|---|\n");
        for (int i = 5; i < argc; ++i) {
            const std::string argument = argv[i];
            const std::size_t equals = argument.rfind('=');
            const std::string label = argument.substr(0, equals);
            const std::string file = argument.substr(equals + 1);
            const std::vector<NamedEdge> learned =
                file.ends_with(".bn") ? edgesOfNetwork(file) : edgesOfList(file);
            const Recovery r = compare(truth, learned);
            std::vector<quillmap::StoredNetwork::Edge> ids;
            bool known = true;
            for (const auto& [from, to] : learned) {
                const quillmap::BnNode* a = net.findByName(from);
                const quillmap::BnNode* b = net.findByName(to);
                known = known && a != nullptr && b != nullptr;
                if (known) {
                    ids.emplace_back(a->id(), b->id());
                }
            }
            quillmap::StoredNetwork structure;
            structure.setEdges(ids);
            const std::optional<double> score =
                known && acyclic(ids, static_cast<std::size_t>(net.lastNodeId()) + 1)
                    ? search.observedNetworkScore(structure, prior)
                    : std::nullopt;
            std::printf("| %s | %zu | %zu | %.3f | %.3f | %s |\n", label.c_str(), r.edges,
                        r.distance, r.precision, r.recall,
                        score ? std::to_string(static_cast<long long>(std::llround(*score))).c_str()
                              : "-");
        }
    } catch (const quillmap::UserError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
