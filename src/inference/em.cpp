/*
 * Runs expectation-maximisation over a network's CPDs. In each iteration mStep smooths and
 * normalises the expected counts into estimates, then acceptEstimate moves these into the working
 * CPDs and reports whether they have settled. Once they have, the network is scored, saveBest
 * keeps tables that beat the held score, and restoreBest makes the kept tables the working ones.
 * reestimate and scoreUnderPrior wrap runEm: one turns a failure into a UserError, the other
 * reuses a held or cached score.
 */
#include "inference/em.h"

#include <cmath>

#include "common/user_error.h"
#include "inference/e_step.h"
#include "inference/family_score.h"

namespace quillmap {

namespace {

// Whether two tables over the same family, without evidence, lay out their cells alike.
bool sameLayout(const Potential& from, const Potential& to) {
    bool same = from.freeCount() == to.freeCount();
    for (std::uint32_t p = 0; same && p < from.freeCount(); ++p) {
        same = from.idAt(p) == to.idAt(p);
    }
    return same;
}

// Evidence would fix some variables and drop their cells, so both tables must be free of it for a
// cell by cell copy.
bool sameFamily(const Potential& from, const Potential& to) {
    return from.scope() == to.scope() && !from.hasEvidence() && !to.hasEvidence();
}

// Copies cell values between two tables over the same family, cell by assignment.
bool copyCells(const Potential& from, Potential& to) {
    if (!sameFamily(from, to)) {
        return false;
    }
    if (sameLayout(from, to)) {
        std::copy(from.values().begin(), from.values().end(), to.values().begin());
        return true;
    }
    // addInto adds to what the target already holds, so the old values have to go first.
    to.fillZeros();
    return from.addInto(to);
}

}  // namespace

bool mStep(const BayesNet& net, BnNode& node) {
    NodeTables& t = node.tables;
    if (!t.expectedCounts || !t.workingCpd) {
        return false;
    }
    if (!t.estimateCpd) {
        t.estimateCpd = std::make_unique<Cpd>();
    }
    // The estimate is kept between iterations and rebuilt when the family has changed since it was
    // laid out.
    if (t.estimateCpd->scope() != t.expectedCounts->scope() || t.estimateCpd->hasEvidence()) {
        if (!t.estimateCpd->buildFamilyWithEvidence(node.familyList(), node.variable(), {})) {
            return false;
        }
    }
    const double alpha = cellPrior(net.priorSetting, t.workingCpd->cellCount());
    if (!copyCells(*t.expectedCounts, *t.estimateCpd)) {
        return false;
    }
    // The same alpha goes to every cell before normalising, so a parent combination that no case
    // reached still has weight to share out when alpha is positive.
    for (double& v : t.estimateCpd->values()) {
        v += alpha;
    }
    t.estimateCpd->normalise();
    return true;
}

bool acceptEstimate(BnNode& node) {
    NodeTables& t = node.tables;
    if (!t.workingCpd || !t.estimateCpd) {
        return false;
    }
    std::span<double> working = t.workingCpd->values();
    if (sameFamily(*t.estimateCpd, *t.workingCpd) && sameLayout(*t.estimateCpd, *t.workingCpd)) {
        // The usual case, compared while copied: no copy of the old values per iteration.
        const std::span<const double> estimate = t.estimateCpd->values();
        bool converged = true;
        // The loop runs on after a cell has moved too far, because it also does the copying. The
        // negated comparison makes a NaN count as movement.
        for (std::size_t i = 0; i < working.size(); ++i) {
            if (!(std::fabs(estimate[i] - working[i]) <= kEmTolerance)) {
                converged = false;
            }
            working[i] = estimate[i];
        }
        return converged;
    }
    // With different layouts the copy rewrites the cells in another order, so the old values are
    // set aside to compare afterwards in the working table's own order.
    std::vector<double> old(working.begin(), working.end());
    if (!copyCells(*t.estimateCpd, *t.workingCpd)) {
        return false;
    }
    bool converged = true;
    for (std::size_t i = 0; i < working.size(); ++i) {
        if (!(std::fabs(working[i] - old[i]) <= kEmTolerance)) {
            converged = false;
        }
    }
    return converged;
}

bool saveBest(BnNode& node) {
    NodeTables& t = node.tables;
    if (!t.workingCpd || !t.dataCpd || !t.expectedCounts || !t.savedCounts) {
        return false;
    }
    return copyCells(*t.workingCpd, *t.dataCpd) && copyCells(*t.expectedCounts, *t.savedCounts);
}

bool restoreBest(BnNode& node) {
    NodeTables& t = node.tables;
    if (!t.workingCpd || !t.dataCpd || !t.expectedCounts || !t.savedCounts) {
        return false;
    }
    return copyCells(*t.dataCpd, *t.workingCpd) && copyCells(*t.savedCounts, *t.expectedCounts);
}

bool runEm(BayesNet& net, EmReport* report, const ProgressSink& progress,
           const Cancellation& cancel) {
    EmReport ignored;
    EmReport& counts = report != nullptr ? *report : ignored;
    counts = {};
    if (net.dataState != DataState::Loaded || !net.caseTable || net.nodeCount() == 0 ||
        net.priorSetting < 0) {
        return true;
    }
    EStep eStep(net);
    if (!eStep.prepare()) {
        return false;
    }
    counts.posteriorCases = eStep.posteriorCaseCount();
    const std::uint64_t cases = net.caseTable->caseCount();
    for (int start = 0; start < kEmStartCount; ++start) {
        for (;;) {
            if (cancel.requested()) {
                break;
            }
            if (!eStep.run(progress, cancel)) {
                // A stop by cancellation and a real failure both come back as false; the cancel
                // state tells them apart.
                if (!cancel.requested()) {
                    counts.failure = eStep.failure();
                    return false;
                }
                break;
            }
            ++counts.iterations;
            // A cancel heard here ends the run at the top of the loop.
            keepGoing(progress, cancel, {kEstimatingPhase, cases, cases});
            bool converged = true;
            // Estimates are made for all nodes before one is accepted, so a failing mStep leaves
            // this iteration's working CPDs untouched.
            for (BnNode* node : net.bnNodes()) {
                if (!mStep(net, *node)) {
                    return false;
                }
            }
            for (BnNode* node : net.bnNodes()) {
                // acceptEstimate stands first so that it still runs, and copies, after an earlier
                // node has failed to converge.
                converged = acceptEstimate(*node) && converged;
            }
            if (converged) {
                break;
            }
        }
        // Leaving here skips scoring and saving, so the data CPDs, saved counts and current score
        // stay as they were.
        if (cancel.requested()) {
            counts.interrupted = true;
            return false;
        }
        networkScore(net);
        // A comparison with NaN is false, so the NaN tests let the new score in explicitly.
        if (net.scoreSum > net.currentScore || std::isnan(net.scoreSum) ||
            std::isnan(net.currentScore)) {
            net.currentScore = net.scoreSum;
            for (BnNode* node : net.bnNodes()) {
                saveBest(*node);
            }
        }
        if (start + 1 < kEmStartCount) {
            for (BnNode* node : net.bnNodes()) {
                node->tables.workingCpd->randomise();
            }
        }
    }
    // When this run did not win, this puts the earlier best back in place of its working tables.
    for (BnNode* node : net.bnNodes()) {
        restoreBest(*node);
    }
    net.cacheScore(net.priorSetting, net.currentScore);
    return true;
}

bool reestimate(BayesNet& net, const ProgressSink& progress, const Cancellation& cancel) {
    EmReport report;
    if (runEm(net, &report, progress, cancel)) {
        return true;
    }
    if (report.interrupted) {
        return false;
    }
    throw UserError(report.failure.empty() ? kEmFailedMessage : report.failure);
}

bool scoreUnderPrior(BayesNet& net, PriorSetting prior, EmReport* report,
                     const ProgressSink& progress) {
    if (prior < 0) {
        return false;
    }
    if (prior == net.priorSetting && isScoreSet(net.currentScore)) {
        return true;
    }
    net.priorSetting = prior;
    const std::optional<double> cached = net.scoreCache.find(prior);
    if (cached && *cached != kUnsetScore) {
        // A cache hit replaces the score alone; the CPDs and counts are not re-estimated for this
        // prior.
        net.currentScore = *cached;
        return true;
    }
    // The held score may belong to another prior and must not compete with the new run's score in
    // runEm.
    net.invalidateScore();
    if (!runEm(net, report, progress)) {
        return false;
    }
    net.cacheScore(prior, net.currentScore);
    return true;
}

}  // namespace quillmap
