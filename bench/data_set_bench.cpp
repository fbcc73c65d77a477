/*
 * Times DataSet::loadFile on a generated tab-separated table and reports memory use beside the
 * speed. The table is written on the first call of sampleFile() and shared by later calls, so
 * writing it stays outside the timed loop. Peak memory is noted once after the writing and again
 * after the loads; since a process's peak never falls, the first figure has to be taken before any
 * load to be of use as a baseline.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/prompter.h"
#include "data/data_set.h"
#include "support/silent_prompter.h"

namespace quillmap {
namespace {

// Peak resident memory of this process so far.
double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
}

// A typical microarray export: 2000 genes by 500 experiments, three decimals, about 5% missing.
// Written once, removed when the program ends.
class SampleFile {
  public:
    SampleFile() {
        // The process id keeps two runs at the same time from writing to, or removing, each
        // other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillmap-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        path_ = folder_ / "expression.txt";
        std::ofstream out(path_, std::ios::binary);
        constexpr int kGenes = 2000;
        constexpr int kExperiments = 500;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> level(-4.5, 4.5);
        std::uniform_int_distribution<int> percent(0, 99);
        std::string line = "node";
        for (int experiment = 0; experiment < kExperiments; ++experiment) {
            line += "\tE" + std::to_string(experiment);
        }
        out << line << '\n';
        char number[32];
        for (int gene = 0; gene < kGenes; ++gene) {
            line = "GENE_" + std::to_string(gene);
            for (int experiment = 0; experiment < kExperiments; ++experiment) {
                line += '\t';
                // Draws of 0 to 4 out of 0 to 99 leave the cell empty. The tab is already written,
                // so each row keeps its 500 columns.
                if (percent(random) >= 5) {
                    std::snprintf(number, sizeof number, "%.3f", level(random));
                    line += number;
                }
            }
            out << line << '\n';
        }
        // Closing flushes the stream's buffer; a size taken earlier could miss the last rows.
        out.close();
        size_ = std::filesystem::file_size(path_);
        peakBeforeLoadMiB_ = peakResidentMiB();
    }
    ~SampleFile() {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // must not escape a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would remove the folder while the other object still refers to it.
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uintmax_t size() const { return size_; }
    // Peak resident memory of the process before any table was read.
    double peakBeforeLoadMiB() const { return peakBeforeLoadMiB_; }

  private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::uintmax_t size_ = 0;
    double peakBeforeLoadMiB_ = 0;
};

const SampleFile& sampleFile() {
    static const SampleFile file;
    return file;
}

void BM_LoadFile(benchmark::State& state) {
    const SampleFile& file = sampleFile();
    testing::SilentPrompter prompter;
    // Kept outside the loop so that memoryBytes() can be read after the last load; from the second
    // pass on, loadFile works on an object that already holds a table.
    DataSet data;
    for (auto _ : state) {
        if (!data.loadFile(file.path(), "txt", prompter)) {
            state.SkipWithError("the sample file did not load");
            return;
        }
        benchmark::DoNotOptimize(data.rowCount());
    }
    const auto fileBytes = static_cast<double>(file.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.counters["file_MiB"] = fileBytes / (1024.0 * 1024.0);
    // A ratio: 2.0 would mean two bytes held in memory for each byte of the file.
    state.counters["memory_per_file_byte"] = static_cast<double>(data.memoryBytes()) / fileBytes;
    state.counters["peak_rss_before_load_MiB"] = file.peakBeforeLoadMiB();
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap
