#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "learning/reestimation_policy.h"
#include "learning/search_limits.h"
#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// Which worker runs a job; the numbers are the kinds of the results they post.
enum class WorkerKind : std::int32_t { Greedy = 0, LocalChange = 1, Randomization = 2 };

// The parameter block of one worker job. The controller fills it and hands it to a worker
// thread, which owns it until it posts it back; the controller may then reuse it.
struct SearchJob {
    // The network the job starts from. Read-only for the worker (it copies it); it must
    // outlive the job's thread.
    const BayesNet* baseNet = nullptr;
    WorkerKind worker = WorkerKind::Greedy;
    // In: for a local-change job, exactly one structure to explore. Out: the kept structures.
    std::vector<StoredNetwork> stored;
    PriorSetting prior = 0;
    // Best network score known per prior setting: read at the start, raised at the end.
    std::map<PriorSetting, double> bestByPrior;
    // A greedy job starts from a random structure instead of the given one.
    bool randomStart = false;
    // Out: the successive network scores of the job.
    std::vector<double> trace;
    // The seed of the job's random generator; without one it draws a seed from the system's
    // random source.
    std::optional<std::uint64_t> seed;
    // When a climb or a local-change job with missing values estimates its parameters again.
    ReestimationPolicy reestimation = ReestimationPolicy::EachMove;
    // The parent limit and family cell cap of the structures the job makes.
    SearchLimits limits;
    // A greedy job under a prior other than kPerCellPrior climbs under kPerCellPrior first,
    // then under its own prior from there (see greedyClimb).
    bool orientFirst = false;

    // Out, for the command line: where the climb ended and how many moves it applied.
    std::optional<StoredNetwork> finalStructure;
    std::uint64_t movesApplied = 0;
    std::uint64_t familyScoresComputed = 0;
    // Out: why the job could not estimate a network, worded for the user; empty when it could.
    std::string failure;
};

// What a worker posts when it ends.
struct WorkerResult {
    enum class Status {
        Finished,          // the job ran; its results are in it
        FailedBeforeWork,  // the job could not start (the null job of a failed worker)
        AttemptFailed,     // a randomization attempt failed; the job comes back unused
    };
    WorkerKind kind = WorkerKind::Greedy;
    Status status = Status::Finished;
    std::unique_ptr<SearchJob> job;
};

}  // namespace quillmap
