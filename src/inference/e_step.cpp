/*
 * Splits the counting into work done once and work repeated per iteration. prepare must succeed
 * before run: it builds per-node arrays that share one index, then turns the node-by-node lists of
 * incomplete cases into a case-by-case list. run overwrites the count tables with the stored
 * observed counts, then enters each listed case once and adds a posterior for each of its nodes.
 * addSingletonPosterior is tried first, and the general potential route takes what it declines.
 */
#include "inference/e_step.h"

#include <algorithm>
#include <cmath>

#include "inference/family_counter.h"

namespace quillmap {

// A false return can leave these lists partly built, so run must not follow it.
bool EStep::prepare() {
    nodes_.clear();
    families_.clear();
    for (BnNode* node : net_.bnNodes()) {
        if (!node->tables.expectedCounts) {
            return false;
        }
        nodes_.push_back(node);
        families_.push_back(node->familyList());
    }
    layouts_.assign(nodes_.size(), {});
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const FamilyTable& counts = *nodes_[i]->tables.expectedCounts;
        CountLayout& layout = layouts_[i];
        // Skipping leaves the layout empty, which later sends this node down the general route.
        if (counts.hasEvidence() || counts.freeCount() != families_[i].size()) {
            continue;
        }
        for (const Variable& member : families_[i]) {
            const std::int32_t position = counts.positionOf(member.id);
            if (position < 0) {
                // Drops the members already recorded, since a partial layout would address the
                // wrong cells.
                layout = {};
                break;
            }
            layout.ids.push_back(member.id);
            layout.strides.push_back(counts.stride(static_cast<std::uint32_t>(position)));
        }
    }
    FamilyCounter counter(net_);
    observed_.assign(nodes_.size(), {});
    // Every node's cases needing a posterior, back to back: node i's are
    // pairCases[pairStart[i] .. pairStart[i + 1]).
    std::vector<std::uint32_t> pairCases;
    // The leading 0 gives every node, the first included, both a start and an end.
    std::vector<std::size_t> pairStart(1, 0);
    std::vector<std::uint32_t> casesOfNode;
    std::vector<std::uint32_t> needing(net_.caseTable->caseCount(), 0);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        casesOfNode.clear();
        if (!observed_[i].copyFrom(*nodes_[i]->tables.expectedCounts) ||
            !counter.countObserved(nodes_[i]->id(), observed_[i], casesOfNode)) {
            return false;
        }
        for (std::uint32_t c : casesOfNode) {
            ++needing[c];
        }
        pairCases.insert(pairCases.end(), casesOfNode.begin(), casesOfNode.end());
        pairStart.push_back(pairCases.size());
    }
    // Group the (case, node) pairs by case, cases ascending.
    cases_.clear();
    offsets_.assign(1, 0);
    std::vector<std::size_t> slotOfCase(needing.size(), 0);
    // With needing {0, 2, 0, 1}, cases_ becomes {1, 3}, offsets_ {0, 2, 3} and case 3 gets slot 1.
    for (std::uint32_t c = 0; c < needing.size(); ++c) {
        if (needing[c] > 0) {
            slotOfCase[c] = cases_.size();
            cases_.push_back(c);
            offsets_.push_back(offsets_.back() + needing[c]);
        }
    }
    nodeList_.assign(offsets_.back(), 0);
    // Next free position per case, a copy because offsets_ must stay intact for run. Offsets {0,
    // 2, 3} give {0, 2}. Filling in node order keeps each case's nodes ascending.
    std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        for (std::size_t at = pairStart[i]; at < pairStart[i + 1]; ++at) {
            nodeList_[fill[slotOfCase[pairCases[at]]]++] = static_cast<std::uint32_t>(i);
        }
    }
    return true;
}

bool EStep::run(const ProgressSink& progress, const Cancellation& cancel) {
    failure_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        FamilyTable& counts = *nodes_[i]->tables.expectedCounts;
        const std::span<const double> fixed = observed_[i].values();
        // A table resized since prepare would make the copy below overrun or leave stale cells.
        if (counts.cellCount() != fixed.size()) {
            return false;
        }
        // Overwriting, not adding, discards the posteriors of the previous iteration.
        std::copy(fixed.begin(), fixed.end(), counts.values().begin());
    }
    if (cases_.empty()) {
        return true;
    }
    // Built only once a case needs inference, then reused by later runs.
    if (!components_) {
        components_ = std::make_unique<CaseComponents>(net_, true);
    }
    constexpr std::size_t kProgressEvery = 256;
    const std::uint64_t cases = net_.caseTable->caseCount();
    for (std::size_t k = 0; k < cases_.size(); ++k) {
        // Cancellation is polled only here, every 256 listed cases, and leaves failure_ empty. The
        // figure reported is the case's own index, so fully observed cases before it count as
        // done.
        if (k % kProgressEvery == 0 && k > 0 &&
            !keepGoing(progress, cancel, {kEstimatingPhase, cases_[k], cases})) {
            return false;
        }
        // Must precede the node loop, whose evidence and posteriors all refer to the entered case.
        if (!components_->enter(*net_.caseTable, cases_[k])) {
            failure_ = components_->failure();
            return false;
        }
        for (std::size_t at = offsets_[k]; at < offsets_[k + 1]; ++at) {
            if (addSingletonPosterior(nodeList_[at])) {
                continue;
            }
            BnNode& node = *nodes_[nodeList_[at]];
            if (!posterior_.build(families_[nodeList_[at]], components_->evidence()) ||
                !components_->posterior(posterior_) ||
                !posterior_.addInto(*node.tables.expectedCounts)) {
                failure_ = components_->failure();
                return false;
            }
        }
    }
    return true;
}

// Every false return comes before the first write to the counts, so the caller can fall back
// without counting the case twice.
bool EStep::addSingletonPosterior(std::size_t node) {
    const CountLayout& layout = layouts_[node];
    if (layout.ids.empty()) {
        return false;
    }
    const Assignment& evidence = components_->evidence();
    std::uint64_t base = 0;
    std::uint64_t freeStride = 0;
    VariableId freeId = 0;
    bool oneMissing = false;
    for (std::size_t m = 0; m < layout.ids.size(); ++m) {
        const std::int32_t state = evidence.get(layout.ids[m]);
        if (state >= 0) {
            // Strides {1, 3} with the first member in state 2 and the second missing give base 2
            // and freeStride 3, so a two-state joint lands in cells 2 and 5.
            base += static_cast<std::uint64_t>(state) * layout.strides[m];
        } else if (oneMissing) {
            return false;
        } else {
            oneMissing = true;
            freeId = layout.ids[m];
            freeStride = layout.strides[m];
        }
    }
    const std::span<const double> joint = oneMissing ? components_->singletonJoint(freeId)
                                                     : std::span<const double>();
    // Also reached when no member is missing, as the span is then empty.
    if (joint.empty()) {
        return false;
    }
    // As the general path: the posterior is ones times the joint's marginal (exactly the
    // joint), summed from zero in cell order and divided by that sum when it is a finite
    // positive number, then added cell by cell.
    double total = 0.0;
    for (double v : joint) {
        total += v;
    }
    // Zero and NaN fail the first test, infinity only the second; the joint is then added
    // undivided. A joint of {0.1, 0.3} totals 0.4 and adds 0.25 and 0.75.
    const bool divide = total > 0.0 && std::isfinite(total);
    const std::span<double> counts = nodes_[node]->tables.expectedCounts->values();
    for (std::size_t x = 0; x < joint.size(); ++x) {
        counts[base + x * freeStride] += divide ? joint[x] / total : joint[x];
    }
    return true;
}

}  // namespace quillmap
