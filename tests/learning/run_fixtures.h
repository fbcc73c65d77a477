#pragma once

// Small fixtures for the learning run tests: a tiny network with data, a launcher that keeps
// the jobs it is given, and stored networks built from edges and scores.
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "learning/job_launcher.h"
#include "model/stored_network.h"
#include "support/random_network.h"

namespace quillmap::testing {

// A network of four two-state nodes (ids 1..4) without edges, bound to random cases.
struct TinyNetwork {
    TinyNetwork() {
        std::mt19937 rng(11);
        for (int i = 1; i <= 4; ++i) {
            addStateNode(net, "G" + std::to_string(i), 2);
        }
        bindRandomCases(rng, net, 24, 0.0, 0.0);
        net.setPrior(0);
    }
    CanvasNet net;
};

// Keeps every launched job, in launch order, for the test to answer. It says it has the given
// number of slots.
class KeepingLauncher : public JobLauncher {
  public:
    explicit KeepingLauncher(std::size_t slots = 1) : slotCount(slots) {}
    void launch(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment) override {
        launched.emplace_back(job->prior, job->seed);
        jobs.push_back(std::move(job));
        environments.push_back(environment);
    }
    void shutdown() override { ++shutdowns; }
    void resultHandled() override { ++handled; }
    std::size_t slots() const override { return slotCount; }

    std::vector<std::unique_ptr<SearchJob>> jobs;
    std::vector<WorkerEnvironment> environments;
    // The prior setting and seed of every launch, as they were when it was launched (a job
    // block is reused for the next launch).
    std::vector<std::pair<PriorSetting, std::optional<std::uint64_t>>> launched;
    int shutdowns = 0;
    int handled = 0;
    std::size_t slotCount;
};

inline StoredNetwork stored(std::vector<StoredNetwork::Edge> edges,
                            std::vector<ScoreCache::Entry> scores, PriorSetting prior) {
    return StoredNetwork(std::move(edges), std::move(scores), prior);
}

inline WorkerResult finished(std::unique_ptr<SearchJob> job, std::vector<StoredNetwork> kept,
                             std::vector<double> trace = {}) {
    WorkerResult result;
    result.kind = job->worker;
    result.status = WorkerResult::Status::Finished;
    job->stored = std::move(kept);
    job->trace = std::move(trace);
    result.job = std::move(job);
    return result;
}

inline WorkerResult failed(std::unique_ptr<SearchJob> job, WorkerResult::Status status) {
    WorkerResult result;
    result.kind = job->worker;
    result.status = status;
    result.job = std::move(job);
    return result;
}

}  // namespace quillmap::testing
