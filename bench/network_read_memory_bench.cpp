// Peak memory of reading a large network file: a planted network of 5 000 genes (about 1.7
// parents each, three states, CPDs of 6 significant digits) is written once, then read by a
// fresh child process whose maximum resident set (getrusage) is compared with the file's size.
// Each step runs in its own process so that the memory of building the network, and of the
// benchmark itself, does not hide the reader's peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "model/network_file.h"
#include "support/planted_network.h"

namespace quillmap {
namespace {

constexpr std::size_t kGenes = 5000;

std::int64_t maxResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

// Runs work in a child process, which writes its results into the pipe; returns them.
template <typename Work>
std::array<std::int64_t, 2> inChild(Work work) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::array<std::int64_t, 2> result{};
        int status = 0;
        try {
            result = work();
        } catch (...) {
            status = 1;
        }
        const bool written = write(fds[1], result.data(), sizeof result) ==
                             static_cast<ssize_t>(sizeof result);
        _exit(written ? status : 1);
    }
    close(fds[1]);
    std::array<std::int64_t, 2> result{};
    const bool read_ok =
        read(fds[0], result.data(), sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("child failed");
    }
    return result;
}

void BM_ReadPlantedNetworkPeakMemory(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quillmap-read-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "planted";
    inChild([&] {
        const auto net = testing::PlantedNetwork::draw(kGenes, 17).canvasNetwork();
        if (!saveNetwork(*net, file)) {
            throw std::runtime_error("cannot write the network");
        }
        return std::array<std::int64_t, 2>{};
    });
    const auto fileBytes =
        static_cast<std::int64_t>(std::filesystem::file_size(file.string() + ".bn"));
    std::array<std::int64_t, 2> rss{};
    for (auto _ : state) {
        rss = inChild([&] {
            const std::int64_t before = maxResidentBytes();
            const auto net = readNetworkFile(file.string() + ".bn");
            benchmark::DoNotOptimize(net->edgeCount());
            return std::array<std::int64_t, 2>{before, maxResidentBytes()};
        });
    }
    std::filesystem::remove_all(dir);
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
    state.counters["rss_before"] = static_cast<double>(rss[0]);
    state.counters["rss_peak"] = static_cast<double>(rss[1]);
    state.counters["peak_per_file_byte"] =
        static_cast<double>(rss[1] - rss[0]) / static_cast<double>(fileBytes);
}

BENCHMARK(BM_ReadPlantedNetworkPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmap
