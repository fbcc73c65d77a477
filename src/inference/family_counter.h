#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "inference/interventions.h"
#include "inference/variable_elimination.h"
#include "model/bayes_net.h"
#include "tables/family_table.h"

namespace quillmap {

// Counts node families over the data cases of one network. Cases in which the whole family is
// observed are counted straight from the case columns; a case with a family member missing
// adds the posterior of the missing members given everything observed in it (by elimination
// over the network's working CPDs, in an interventional copy when the case intervenes).
// Cases that intervene on the child add nothing.
//
// A counter keeps its buffers, and the interventional copy it made, between calls: make one per
// network and thread, and a new one after the network's parameters or data change.
class FamilyCounter {
  public:
    explicit FamilyCounter(const BayesNet& net) : net_(net) {}

    // Fills table, built over the family [parents..., child] without evidence, with counts of
    // the child's family. Fails without data cases, for a table that does not hold the child,
    // and when a posterior, the copy or an undo fails.
    bool count(ElementId childId, FamilyTable& table);

    // The parameter-free part of count: fills table with the cases in which the whole family
    // is observed and the child is not intervened on, and lists in needPosterior the cases in
    // which a member is missing (and the child is not intervened on).
    bool countObserved(ElementId childId, FamilyTable& table,
                       std::vector<std::uint32_t>& needPosterior);

  private:
    bool prepare();
    bool addPosterior(std::size_t caseIndex, FamilyTable& table);
    // The node's case column, or a column of missing values when it has none.
    const CaseTable::StoredCode* columnOf(ElementId id);

    // One lookup table per family member, from stored code to its share of the cell index.
    struct Member {
        const CaseTable::StoredCode* column;
        const std::uint64_t* lookup;  // indexed by code, which may be negative
    };

    const BayesNet& net_;
    std::vector<Member> layout_;
    bool prepared_ = false;
    std::vector<CaseTable::StoredCode> missingColumn_;
    // Observed network nodes of the cases: id and column, for building a case's evidence.
    std::vector<std::pair<ElementId, const CaseTable::StoredCode*>> boundColumns_;
    std::vector<std::uint32_t> maxCode_;  // by node id: largest |code| in its column

    std::vector<std::uint64_t> lookup_;
    std::vector<std::uint64_t> cellOfCase_;
    std::vector<std::uint32_t> tally_;
    std::vector<std::uint32_t> slowCases_;
    std::vector<Variable> family_;
    Assignment evidence_;
    Potential posterior_;
    Eliminator eliminator_;
    std::unique_ptr<BayesNet> interventional_;
    InterventionRecord record_;
};

// One-off form of FamilyCounter::count.
bool countFamily(const BayesNet& net, ElementId childId, FamilyTable& table);

}  // namespace quillmap
