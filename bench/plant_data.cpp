// Writes a data file sampled from a planted gene network of realistic density (about 1.7
// parents per gene, at most 3), and the planted network itself, for scale runs and for
// judging what a learning run recovers:
//   bench_plant_data GENES CASES MISSING_PERCENT SEED OUT_BASE
// writes OUT_BASE.txt (the data) and OUT_BASE_truth.bn (the planted structure and CPDs).
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "model/network_file.h"
#include "support/planted_network.h"

namespace {

bool parse(const char* text, unsigned long& value) {
    const std::string s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long genes = 0;
    unsigned long cases = 0;
    unsigned long missing = 0;
    unsigned long seed = 0;
    if (argc != 6 || !parse(argv[1], genes) || !parse(argv[2], cases) ||
        !parse(argv[3], missing) || !parse(argv[4], seed) || genes == 0 || cases == 0 ||
        missing > 100) {
        std::cerr << "usage: bench_plant_data GENES CASES MISSING_PERCENT SEED OUT_BASE\n";
        return 2;
    }
    using quillmap::testing::PlantedNetwork;
    const PlantedNetwork truth = PlantedNetwork::draw(genes, seed);
    const auto sampled = truth.sample(cases, seed + 1, static_cast<double>(missing) / 100.0);
    const std::string base = argv[5];
    quillmap::testing::writeDataFile(truth, sampled, base + ".txt");
    auto network = truth.canvasNetwork();
    std::ofstream out(base + "_truth.bn", std::ios::binary);
    quillmap::writeNetwork(out, *network);
    if (!out.flush()) {
        std::cerr << "cannot write " << base << "_truth.bn\n";
        return 1;
    }
    std::cout << base << ".txt: " << genes << " genes x " << cases << " cases, " << missing
              << " % missing; " << base << "_truth.bn: " << truth.edgeCount() << " edges\n";
    return 0;
}
