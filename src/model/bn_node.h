#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/data_type.h"
#include "model/discretizer.h"
#include "model/graph_element.h"
#include "model/node_tables.h"
#include "tables/variable.h"

namespace quillmap {

// A node of a Bayesian network: a discrete variable with named states, the way data values map
// to them, and its seven tables.
class BnNode : public GraphNode {
  public:
    BnNode() : GraphNode(true) {}
    ~BnNode() override = default;

    std::string name;                 // upper case, no blanks, when entered on the canvas
    std::vector<std::string> states;  // the state index is the position here
    std::int32_t dataType = DataType::kLog2Expression;
    std::vector<double> limits;  // discretization limits of numeric types
    bool linearParent = false;   // the "Linear Parent" flag
    std::unique_ptr<Discretizer> discretizer;
    NodeTables tables;

    std::uint32_t stateCount() const { return static_cast<std::uint32_t>(states.size()); }
    Variable variable() const { return {id(), stateCount()}; }
    // Parents in parent-edge order.
    std::vector<BnNode*> parentNodes() const;
    std::vector<BnNode*> childNodes() const;
    // The family as table variables: the parents in parent-edge order, then the node.
    std::vector<Variable> familyList() const;
    // Cells of the node's table, with `joining` as one more parent when given; saturates at
    // kSaturatedCells, so that no product overflows.
    static constexpr std::uint64_t kSaturatedCells = std::uint64_t{1} << 62;
    std::uint64_t familyCells(const BnNode* joining = nullptr) const;

    // Copies every property but the id and the edges: flags, name, states, type, limits,
    // linear-parent flag, a clone of the discretizer and deep copies of the tables that
    // exist. False when a table copy fails.
    bool copyPropertiesFrom(const BnNode& source);

    // Rebuilds all seven tables for the current family: the four CPDs uniform, the three count
    // tables 1.0 in every cell. The expert CPD is built now, the six data tables when first
    // used (the same values). On failure the node has no tables at all.
    bool rebuildTables();
    // Keeps only the expert CPD (data cases were purged).
    void dropDataTables();
    bool hasExpertCpd() const { return tables.expertCpd != nullptr; }
    bool hasDataTables() const { return tables.workingCpd != nullptr; }
    // Copies the data CPD into the expert CPD cell by cell.
    bool copyDataToExpert();
    // Renames a variable in every table that exists; false at the first failure.
    bool renameVariableInTables(VariableId oldId, VariableId newId);
};

}  // namespace quillmap
