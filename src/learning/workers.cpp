/*
 * Carries one search job from dispatch to a posted result. Both workers here copy the job's
 * network, work on that copy and post the job itself back with a status. Ownership of the job
 * passes from runWorker to the worker and on into the channel, so nothing may read the job after
 * its post.
 */
#include "learning/workers.h"

#include "learning/greedy_climb.h"
#include "learning/worker_support.h"

namespace quillmap {

void greedyWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                  ResultChannel& results) {
    job->failure.clear();
    seedFor(*job);
    std::unique_ptr<BayesNet> net = copyForJob(*job, 2);
    // A missing copy is caught before randomizeFor dereferences it. Without randomStart the climb
    // starts from the copied structure. Unlike in randomizationWorker, a failed draw here is
    // FailedBeforeWork whatever the reason.
    if (!net || (job->randomStart && !randomizeFor(*job, *net, *environment.stop))) {
        post(results, WorkerKind::Greedy, WorkerResult::Status::FailedBeforeWork, std::move(job));
        return;
    }
    const bool started = greedyClimb(*job, environment, std::move(net));
    // A climb that could not estimate a structure it reached failed, and says why.
    const WorkerResult::Status status = started && job->failure.empty()
                                            ? WorkerResult::Status::Finished
                                            : WorkerResult::Status::FailedBeforeWork;
    post(results, WorkerKind::Greedy, status, std::move(job));
}

void randomizationWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
                         ResultChannel& results) {
    job->failure.clear();
    std::unique_ptr<BayesNet> net = copyForJob(*job, 2);
    if (!net) {
        post(results, WorkerKind::Randomization, WorkerResult::Status::FailedBeforeWork,
             std::move(job));
        return;
    }
    seedFor(*job);
    if (!randomizeFor(*job, *net, *environment.stop)) {
        // A structure that cannot be estimated is a failure, not an unlucky draw. (The status
        // is read before the job moves: argument order is not defined.)
        const WorkerResult::Status status = job->failure.empty()
                                                ? WorkerResult::Status::AttemptFailed
                                                : WorkerResult::Status::FailedBeforeWork;
        post(results, WorkerKind::Randomization, status, std::move(job));
        return;
    }
    // The drawn network dies with this function, so its stored form must be in the job before the
    // job moves into the result.
    job->stored.push_back(StoredNetwork::fromNetwork(*net));
    post(results, WorkerKind::Randomization, WorkerResult::Status::Finished, std::move(job));
}

void runWorker(std::unique_ptr<SearchJob> job, const WorkerEnvironment& environment,
               ResultChannel& results) {
    // A kind without a case posts nothing; WorkerThreads::run then finds its channel empty and
    // reports FailedBeforeWork without a job.
    switch (job->worker) {
        case WorkerKind::Greedy:
            greedyWorker(std::move(job), environment, results);
            return;
        case WorkerKind::LocalChange:
            localChangeWorker(std::move(job), environment, results);
            return;
        case WorkerKind::Randomization:
            randomizationWorker(std::move(job), environment, results);
            return;
    }
}

}  // namespace quillmap
