#include "inference/e_step.h"

#include <algorithm>

#include "inference/family_counter.h"

namespace quillmap {

bool EStep::prepare() {
    nodes_.clear();
    for (BnNode* node : net_.bnNodes()) {
        if (!node->tables.expectedCounts) {
            return false;
        }
        nodes_.push_back(node);
    }
    FamilyCounter counter(net_);
    observed_.assign(nodes_.size(), {});
    std::vector<std::vector<std::uint32_t>> casesOfNode(nodes_.size());
    std::vector<std::uint32_t> needing(net_.caseTable->caseCount(), 0);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!observed_[i].copyFrom(*nodes_[i]->tables.expectedCounts) ||
            !counter.countObserved(nodes_[i]->id(), observed_[i], casesOfNode[i])) {
            return false;
        }
        for (std::uint32_t c : casesOfNode[i]) {
            ++needing[c];
        }
    }
    // Group the (case, node) pairs by case, cases ascending.
    cases_.clear();
    offsets_.assign(1, 0);
    std::vector<std::size_t> slotOfCase(needing.size(), 0);
    for (std::uint32_t c = 0; c < needing.size(); ++c) {
        if (needing[c] > 0) {
            slotOfCase[c] = cases_.size();
            cases_.push_back(c);
            offsets_.push_back(offsets_.back() + needing[c]);
        }
    }
    nodeList_.assign(offsets_.back(), 0);
    std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        for (std::uint32_t c : casesOfNode[i]) {
            nodeList_[fill[slotOfCase[c]]++] = static_cast<std::uint32_t>(i);
        }
    }
    const CaseTable& table = *net_.caseTable;
    intervened_.assign(cases_.size(), false);
    for (std::size_t k = 0; k < cases_.size(); ++k) {
        for (const BnNode* node : nodes_) {
            if (table.value(cases_[k], node->id()) < 0) {
                intervened_[k] = true;
                break;
            }
        }
    }
    return true;
}

JunctionTree* EStep::loadedTree() {
    const JunctionTree* existing = JunctionTree::of(net_);
    if ((existing == nullptr || !existing->matches(net_)) && !JunctionTree::build(net_)) {
        return nullptr;
    }
    JunctionTree* tree = JunctionTree::of(net_);
    return tree->loadParameters() ? tree : nullptr;
}

bool EStep::run(const CaseProgress& progress) {
    failure_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        FamilyTable& counts = *nodes_[i]->tables.expectedCounts;
        const std::span<const double> fixed = observed_[i].values();
        if (counts.cellCount() != fixed.size()) {
            return false;
        }
        std::copy(fixed.begin(), fixed.end(), counts.values().begin());
    }
    // Made at the first intervening case of the iteration, with this iteration's parameters.
    std::unique_ptr<BayesNet> interventional;
    JunctionTree* tree = nullptr;
    constexpr std::size_t kProgressEvery = 256;
    for (std::size_t k = 0; k < cases_.size(); ++k) {
        if (progress && k % kProgressEvery == 0 && k > 0 && !progress(cases_[k])) {
            return false;
        }
        if (intervened_[k]) {
            if (!addInterventionalPosteriors(k, interventional)) {
                return false;
            }
            continue;
        }
        if (tree == nullptr) {
            tree = loadedTree();
            if (tree == nullptr) {
                return false;
            }
            componentMask_.assign(tree->componentCount(), false);
        }
        std::fill(componentMask_.begin(), componentMask_.end(), false);
        for (std::size_t at = offsets_[k]; at < offsets_[k + 1]; ++at) {
            componentMask_[tree->componentOfNode(*nodes_[nodeList_[at]])] = true;
        }
        if (tree->enterCase(*net_.caseTable, cases_[k], &componentMask_) != 0) {
            return false;
        }
        for (std::size_t at = offsets_[k]; at < offsets_[k + 1]; ++at) {
            BnNode& node = *nodes_[nodeList_[at]];
            if (!tree->addFamilyPosterior(node, *node.tables.expectedCounts)) {
                return false;
            }
        }
    }
    return true;
}

bool EStep::addInterventionalPosteriors(std::size_t entry, std::unique_ptr<BayesNet>& copy) {
    if (!copy) {
        copy = std::make_unique<BayesNet>();
        if (!copy->workingCopy(net_)) {
            return false;
        }
    }
    const CaseTable& cases = *net_.caseTable;
    const std::uint32_t caseIndex = cases_[entry];
    evidence_.clear();
    for (const BnNode* node : nodes_) {
        const StateCode code = cases.value(caseIndex, node->id());
        if (code != 0) {
            evidence_.set(node->id(), stateIndexOf(code));
        }
    }
    bool ok = applyInterventions(*copy, cases, caseIndex, record_);
    for (std::size_t at = offsets_[entry]; ok && at < offsets_[entry + 1]; ++at) {
        BnNode& node = *nodes_[nodeList_[at]];
        const std::vector<Variable> family = node.familyList();
        ok = posterior_.build(family, evidence_) &&
             eliminator_.posterior(*copy, family, evidence_, posterior_) &&
             posterior_.addInto(*node.tables.expectedCounts, 1.0 / posterior_.sum());
    }
    return undoInterventions(*copy, record_) && ok;
}

}  // namespace quillmap
