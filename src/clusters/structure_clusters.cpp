/*
 * Sorts the stored networks of an averaged document into result folders, one for each cluster of a
 * ".gci" file, and sums up their weights. A load takes the store as an ascending list with its
 * best score, then checks the file's gene entries against that list while mapping gene numbers to
 * network numbers. Old result folders are deleted only after these checks pass, and the clusters
 * are then written through the same list and map. A refusal shows a message and ends the load with
 * false.
 */
#include "clusters/structure_clusters.h"

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "averaging/top_networks.h"
#include "clusters/cluster_text.h"
#include "clusters/gci_file.h"
#include "common/number_format.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

constexpr const char* kNotGci = ".gci file is required\n";
constexpr const char* kBadFormat = "File is not in the correct format";
constexpr const char* kNoMatch = ". the cluster information file does not match the current "
                                 "averaged network";
constexpr const char* kCannotDelete = "fail to delete exisiting cluster directories";
constexpr const char* kCannotCreate = "Fail to create subdirectories";
constexpr const char* kLoadFailed = "Can't open file to read\n";

std::string mismatch(int number) {
    return std::to_string(number) + kNoMatch;
}

std::string cannotOpen(const std::filesystem::path& path) {
    return "Fail to Save: can not open file" + path.string() + " to save";
}

// "cluster" followed by one or more decimal digits.
bool isResultFolderName(const std::string& name) {
    constexpr std::string_view kPrefix = "cluster";
    // The prefix alone is refused too: "cluster12" matches, "cluster" and "cluster1a" do not.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// Removes the result folders of an earlier run; false at the first failure.
bool removeResultFolders(const std::filesystem::path& folder) {
    std::error_code error;
    // Paths are collected first, because it is unspecified whether a running directory_iterator
    // notices entries removed meanwhile. A listing that breaks off also ends the function before
    // anything is deleted.
    std::vector<std::filesystem::path> found;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // symlink_status does not follow links, so a link named "cluster3" to a folder elsewhere
        // is not collected.
        const std::filesystem::file_status status = it->symlink_status(error);
        if (!error && std::filesystem::is_directory(status) &&
            isResultFolderName(it->path().filename().string())) {
            found.push_back(it->path());
        }
    }
    if (error) {
        return false;
    }
    for (const std::filesystem::path& path : found) {
        std::filesystem::remove_all(path, error);
        if (error) {
            return false;
        }
    }
    return true;
}

// A score read back from the table matches the stored one at the table's precision.
bool sameAtTablePrecision(double read, double stored) {
    // Comparing the texts needs no tolerance: at six digits a stored -1234.5642 is written as
    // -1234.56, and both give the same text.
    return formatGeneral(read) == formatGeneral(stored);
}

// Adds three lines after whatever the file already holds: the zero-based gene entry with its
// number text and k, the size of the store, then both scores.
void appendTrace(const std::filesystem::path& folder, std::size_t entry, std::string_view rest,
                 std::int64_t k, std::size_t count, double read, double stored) {
    std::ofstream trace(folder / "trace.txt", std::ios::binary | std::ios::app);
    trace << entry << ' ' << rest << ' ' << k << '\n'
          << count << '\n'
          << formatGeneral(read) << ' ' << formatGeneral(stored) << '\n';
}

// Meant for a single run: mapGenes fills networkOfGene_ and nothing clears it. The document is
// held by reference and has to outlive the object.
class StructureClusterLoad {
  public:
    // A bare file name has an empty parent path, which directory_iterator could not open, so "."
    // takes its place.
    StructureClusterLoad(AveragedDocument& document, const std::filesystem::path& gciPath)
        : document_(document),
          prompter_(document.prompter()),
          folder_(gciPath.parent_path().empty() ? std::filesystem::path(".")
                                                : gciPath.parent_path()),
          gciPath_(gciPath) {}

    bool run() {
        std::string text;
        try {
            text = readClusterText(gciPath_, gciPath_.filename().string());
        } catch (const UserError&) {
            prompter_.message(Severity::Error, cannotOpen(gciPath_));
            return false;
        }
        GciReader reader(text);
        if (!reader.readHead()) {
            return fail(kBadFormat);
        }
        list_ = storeAscending(document_.store());
        best_ = document_.bestScore();
        double total = 0.0;
        // Scores are treated as logarithms, and only their differences from best_ go through exp:
        // exp(-5001) is 0 in a double, but with best_ at -5000 the term is exp(-1), about 0.37.
        for (const StoredNetwork* entry : list_) {
            total += std::exp(entry->score() - best_);
        }
        if (!mapGenes(reader)) {
            return false;
        }
        if (!removeResultFolders(folder_)) {
            return fail(kCannotDelete);
        }
        return writeClusters(reader, total);
    }

  private:
    bool fail(const std::string& text) {
        prompter_.message(Severity::Error, text);
        return false;
    }

    // Reads the gene entries, checks each against the store and maps gene numbers to network
    // numbers.
    bool mapGenes(GciReader& reader) {
        const std::size_t count = list_.size();
        for (std::uint32_t i = 0; i < reader.geneCount(); ++i) {
            GciGene gene;
            if (!reader.nextGene(gene)) {
                return fail(kBadFormat);
            }
            // Six characters are the prefix and at least one more, so the number text taken below
            // is not empty.
            if (gene.word.size() < 6 || gene.word.substr(0, 5) != "~best") {
                return fail(mismatch(1));
            }
            const std::string_view rest = gene.word.substr(5);
            const std::int64_t k = atoiValue(rest);
            // Numbers outside 1 .. N name no stored network; they are refused before any lookup.
            if ((k == 0 && rest != "0") || k < 1 || static_cast<std::uint64_t>(k) > count) {
                return fail(mismatch(2));
            }
            // Network numbers count from 1 in the ascending list, so "~best1" is list_[0].
            const double stored = list_[static_cast<std::size_t>(k - 1)]->score();
            if (!sameAtTablePrecision(gene.value, stored)) {
                appendTrace(folder_, i, rest, k, count, gene.value, stored);
                return fail(mismatch(3));
            }
            networkOfGene_[gene.number] = static_cast<std::size_t>(k);
        }
        // The map counts distinct gene numbers: with 10 networks, 10 entries that repeat one
        // number leave 9 and are refused.
        if (networkOfGene_.size() != count) {
            return fail(mismatch(4));
        }
        return true;
    }

    bool writeClusters(const GciReader& reader, double total) {
        std::ofstream summary(folder_ / "summary.txt", std::ios::binary | std::ios::trunc);
        summary << "cluster id\tpercentage of probability\taverage probability score\t"
                   "number of networks\taverage score\n";
        CanvasNet& reference = *document_.reference();
        const std::vector<std::vector<std::int64_t>>& clusters = reader.clusters();
        for (std::size_t j = 0; j < clusters.size(); ++j) {
            const std::filesystem::path folder = folder_ / ("cluster" + std::to_string(j));
            std::error_code error;
            // create_directory returns false without an error when the folder is already there, so
            // that counts as a failure too.
            if (!std::filesystem::create_directory(folder, error) || error) {
                return fail(kCannotCreate);
            }
            std::ofstream sorted(folder / "~sorted.txt", std::ios::binary | std::ios::trunc);
            double weights = 0.0;
            double differences = 0.0;
            for (const std::int64_t gene : clusters[j]) {
                // Negative numbers go to end() before the cast, which would turn -1 into
                // 4294967295.
                const auto found = gene < 0 ? networkOfGene_.end()
                                            : networkOfGene_.find(static_cast<std::uint32_t>(gene));
                if (found == networkOfGene_.end() || found->second > list_.size()) {
                    return fail(kBadFormat);
                }
                const std::size_t k = found->second;
                const StoredNetwork& entry = *list_[k - 1];
                differences += entry.score() - best_;
                weights += std::exp(entry.score() - best_);
                writeStoredNetwork(reference, entry, folder / ("~best" + std::to_string(k)),
                                   prompter_);
                sorted << formatGeneral(entry.score()) << "\t~best" << k << '\n';
            }
            // With best_ -100, stored scores -100, -101 and -102 give a total of 1.503. A cluster
            // of the first two has weights 1.368, so its share is 91.0 percent. Its average
            // probability score is -100 + ln(1.368 / 2) = -100.38, the logarithm of the mean
            // weight, and its average score is -100 - 1 / 2 = -100.5.
            const auto members = static_cast<double>(clusters[j].size());
            summary << "cluster" << j << ":\t" << formatGeneral(100.0 * weights / total) << '\t'
                    << formatGeneral(best_ + std::log(weights / members)) << '\t'
                    << clusters[j].size() << '\t' << formatGeneral(best_ + differences / members)
                    << '\n';
        }
        return true;
    }

    AveragedDocument& document_;
    Prompter& prompter_;
    std::filesystem::path folder_;
    std::filesystem::path gciPath_;
    std::vector<const StoredNetwork*> list_;
    double best_ = 0.0;
    // From the file's gene number to the network number, counted from 1.
    std::map<std::uint32_t, std::size_t> networkOfGene_;
};

}  // namespace

bool loadStructureClusters(AveragedDocument& document, const std::filesystem::path& gciPath) {
    if (gciPath.extension() != ".gci") {
        document.prompter().message(Severity::Error, kNotGci);
        return false;
    }
    // writeClusters dereferences the reference untested and divides by a total summed over the
    // store, so both have to be there.
    if (document.reference() == nullptr || document.store().empty()) {
        document.prompter().message(Severity::Error, mismatch(4));
        return false;
    }
    try {
        return StructureClusterLoad(document, gciPath).run();
    } catch (const std::exception&) {
        // Folders and files written before the exception stay on disk.
        document.prompter().message(Severity::Error, kLoadFailed);
        return false;
    }
}

bool chooseAndLoadStructureClusters(AveragedDocument& document) {
    const std::filesystem::path path = document.prompter().chooseExistingFile(
        "Open", {{"Cluster Information File (*.gci)", "*.gci"}});
    if (path.empty()) {
        return false;
    }
    return loadStructureClusters(document, path);
}

}  // namespace quillmap
