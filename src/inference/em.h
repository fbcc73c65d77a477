#pragma once

#include <cstddef>
#include <string>

#include "common/progress.h"
#include "model/bayes_net.h"

namespace quillmap {

// Largest change of any CPD cell that still counts as converged.
inline constexpr double kEmTolerance = 5e-6;
// Number of EM starts per run.
inline constexpr int kEmStartCount = 1;

// Estimates every node's data CPD by expectation-maximisation under the network's prior
// setting and scores the network on the expected counts. Iterates until no working-CPD cell
// moves by more than kEmTolerance; replaces the data CPDs, saved counts and current score only
// when the run beats the score already held for the prior. Returns true without doing anything
// when no data are bound, there are no nodes or the prior is unset. Returns false on failure,
// and when cancelled before it finished. progress hears the cases of the running E-step
// (kEstimatingPhase, out of all cases).
struct EmReport {
    int iterations = 0;              // E-steps run
    std::size_t posteriorCases = 0;  // cases that needed inference in each E-step
    // Why the run failed, worded for the user; empty when it succeeded or was stopped, and when
    // nothing more specific than a failed estimation is known.
    std::string failure;
    bool interrupted = false;  // stopped or cancelled before it finished
};

bool runEm(BayesNet& net, EmReport* report = nullptr, const ProgressSink& progress = {},
           const Cancellation& cancel = neverCancelled());

// The message shown when an estimation fails for no more specific reason.
inline constexpr const char* kEmFailedMessage =
    "error occured when using EM to evaluated parameters";

// Re-estimates the parameters of a network after its structure, data or prior changed: EM from
// the current working CPDs. Returns true when done, false
// when cancelled. Throws UserError naming the reason when the parameters cannot be estimated.
bool reestimate(BayesNet& net, const ProgressSink& progress = {},
                const Cancellation& cancel = neverCancelled());

// The estimate of a node's CPD from its expected counts and the Dirichlet prior.
bool mStep(const BayesNet& net, BnNode& node);
// Copies the estimate into the working CPD; true when no cell moved by more than kEmTolerance.
bool acceptEstimate(BnNode& node);
// workingCpd -> dataCpd and expectedCounts -> savedCounts; false when a table is missing.
bool saveBest(BnNode& node);
// dataCpd -> workingCpd and savedCounts -> expectedCounts; false when a table is missing.
bool restoreBest(BnNode& node);

// Switches the network to prior setting prior and makes sure currentScore holds its score:
// from the cache when it has one, otherwise by EM. False for a negative prior or when EM fails.
// The report of the EM run, if one ran, goes to report, and its progress to progress. EM runs
// here to its end: nothing cancels it.
bool scoreUnderPrior(BayesNet& net, PriorSetting prior, EmReport* report = nullptr,
                     const ProgressSink& progress = {});

}  // namespace quillmap
