// Writes a data file sampled from a planted gene network of realistic density (about 1.7
// parents per gene, at most 3), and the planted network itself, for scale runs and for
// judging what a learning run recovers:
//   bench_plant_data GENES CASES MISSING_PERCENT SEED OUT_BASE [MIN_STATES-MAX_STATES]
// writes OUT_BASE.txt (the data), OUT_BASE_truth.bn (the planted structure and CPDs) and
// OUT_BASE_nodes.bn (its nodes without edges: the start of a climb). Every gene has 3 states
// unless a range such as 2-4 is given, from which each gene's state count is drawn.
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "model/network_file.h"
#include "support/planted_network.h"

namespace {

bool parse(std::string_view text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "MIN-MAX" with 2 <= MIN <= MAX <= 64.
bool parseStateRange(std::string_view text, unsigned long& low, unsigned long& high) {
    const std::size_t dash = text.find('-');
    return dash != std::string_view::npos && parse(text.substr(0, dash), low) &&
           parse(text.substr(dash + 1), high) && low >= 2 && low <= high && high <= 64;
}

bool writeNetworkFile(const quillmap::testing::PlantedNetwork& planted, const std::string& path) {
    auto network = planted.canvasNetwork();
    std::ofstream out(path, std::ios::binary);
    quillmap::writeNetwork(out, *network);
    if (!out.flush()) {
        std::cerr << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long genes = 0;
    unsigned long cases = 0;
    unsigned long missing = 0;
    unsigned long seed = 0;
    unsigned long minStates = 3;
    unsigned long maxStates = 3;
    if ((argc != 6 && argc != 7) || !parse(argv[1], genes) || !parse(argv[2], cases) ||
        !parse(argv[3], missing) || !parse(argv[4], seed) || genes == 0 || cases == 0 ||
        missing > 100 || (argc == 7 && !parseStateRange(argv[6], minStates, maxStates))) {
        std::cerr << "usage: bench_plant_data GENES CASES MISSING_PERCENT SEED OUT_BASE "
                     "[MIN_STATES-MAX_STATES]\n";
        return 2;
    }
    using quillmap::testing::PlantedNetwork;
    const PlantedNetwork truth =
        argc == 7 ? PlantedNetwork::drawMixedStates(genes, seed, static_cast<std::uint32_t>(minStates),
                                                    static_cast<std::uint32_t>(maxStates))
                  : PlantedNetwork::draw(genes, seed);
    const auto sampled = truth.sample(cases, seed + 1, static_cast<double>(missing) / 100.0);
    const std::string base = argv[5];
    quillmap::testing::writeDataFile(truth, sampled, base + ".txt");
    if (!writeNetworkFile(truth, base + "_truth.bn") ||
        !writeNetworkFile(truth.withoutEdges(), base + "_nodes.bn")) {
        return 1;
    }
    std::cout << base << ".txt: " << genes << " genes x " << cases << " cases, " << missing
              << " % missing, " << minStates << " to " << maxStates << " states; " << base
              << "_truth.bn: " << truth.edgeCount() << " edges\n";
    return 0;
}
