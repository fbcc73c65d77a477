#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace quillmap::testing {

// Four genes in two experiments, in Cluster 3.0's layout, whose tree joins genes 0 and 1 at
// 0.95 (NODE1X), genes 2 and 3 at 0.92 (NODE2X), and the two at 0.8 (NODE3X). Gene 3 has no
// value in E2, gene 2 none at all.
inline constexpr const char* kFourGenesCdt =
    "GID\tUNIQID\tNAME\tGWEIGHT\tE1\tE2\n"
    "EWEIGHT\t\t\t\t1.000000\t1.000000\n"
    "GENE0X\tG0\tGA\t1.000000\t1\t-1\n"
    "GENE1X\tG1\tGB\t1.000000\t2\t-2\n"
    "GENE2X\tG2\tGC\t1.000000\t\t\n"
    "GENE3X\tG3\tGD\t1.000000\t0.5\t\n";
inline constexpr const char* kFourGenesGtr =
    "NODE1X\tGENE0X\tGENE1X\t0.95\n"
    "NODE2X\tGENE2X\tGENE3X\t0.92\n"
    "NODE3X\tNODE1X\tNODE2X\t0.8\n";

// Writes name.cdt and name.gtr into dir and returns the path of the ".cdt" file.
inline std::filesystem::path writeTreeFiles(const TempDir& dir, const std::string& name,
                                            const std::string& cdt, const std::string& gtr) {
    dir.write(name + ".gtr", gtr);
    return dir.write(name + ".cdt", cdt);
}

}  // namespace quillmap::testing
