#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "distributed/mpi_link.h"

namespace quillmap::mpi {

// A worker rank rank 0 accepted, with the number of jobs it runs at once.
struct WorkerRank {
    int rank = 0;
    std::size_t capacity = 1;
};

struct Welcome {
    std::vector<WorkerRank> accepted;
    // Ranks that did not answer in time: they may still be running, so the job cannot end
    // with a clean finalize.
    bool someSilent = false;
};

// Rank 0: waits until every other rank said hello (or the wait is over) and answers each. A
// rank is accepted when rank 0 read its inputs (checksum set), the rank read its own and the
// checksums are equal. Each refusal is reported on log.
Welcome welcomeWorkers(const Session& session, std::optional<std::uint64_t> checksum,
                       std::chrono::milliseconds wait, std::ostream& log);

// A worker rank: says hello with its checksum (none when it could not read its inputs) and
// capacity, and waits for the answer. True when accepted; otherwise the reason is on log.
bool greetController(const Session& session, std::optional<std::uint64_t> checksum,
                     std::size_t capacity, std::chrono::milliseconds wait, std::ostream& log);

}  // namespace quillmap::mpi
