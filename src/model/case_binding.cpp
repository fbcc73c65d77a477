#include "model/case_binding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/user_error.h"
#include "model/node_states.h"

namespace quillmap {

namespace {

constexpr const char* kDifferentExperimentCount =
    "The external data has a different number of experiments comparing to the current data.\n"
    "Therefore the new data will not be loaded into the program.";
constexpr const char* kCannotLoad = "New Data can not be loaded because ";
constexpr const char* kBindingPhase = "binding data";
constexpr const char* kTooManyCopies =
    "too many nodes share the names of the data file's rows to hold their data cases";
constexpr const char* kTooManyStates =
    "the node has more than 32766 states, too many to hold data cases";

using StoredCode = CaseTable::StoredCode;

// Codes are stored in 16 bits; a node beyond that cannot hold data.
void requireStoredCodesFit(const BnNode& node) {
    if (node.stateCount() > CaseTable::kMaxStates) {
        throw UserError(node.name + " : " + kTooManyStates);
    }
}

// The code of one value; a discretizer left from other states must not yield a state the node
// does not have.
StoredCode codeOf(const BnNode& node, std::string_view value) {
    const StateCode code = discretize(node, value);
    if (code != kMissing && stateIndexOf(code) >= node.stateCount()) {
        throw UserError(kNotDiscretizable);
    }
    return static_cast<StoredCode>(code);
}

// Writes a node's codes as one column; a column of missing codes alone takes no room. Codes
// are collected first so that a value failing half-way leaves no partial column behind.
void commitColumn(CaseTable& cases, ElementId id, const std::vector<StoredCode>& codes) {
    if (std::all_of(codes.begin(), codes.end(), [](StoredCode code) { return code == kMissing; })) {
        cases.bindMissing(id);
        return;
    }
    const std::span<StoredCode> column = cases.bindColumn(id);
    std::copy(codes.begin(), codes.end(), column.begin());
}

// Nodes bind distinct rows unless they share a name; every row of the file then stands for at
// most this many stored copies of its values.
constexpr std::size_t kCopiesPerValue = 2;
// Below this many codes (32 MiB) a binding is never refused for its size.
constexpr std::size_t kAlwaysAllowedCodes = std::size_t{1} << 24;

// Undoes a load whose cases could not be built, as purging does.
void unbindData(BayesNet& net) {
    net.dataSet.reset();
    for (BnNode* node : net.bnNodes()) {
        if (!net.isClusterNode(*node)) {
            node->dropDataTables();
        }
    }
    net.currentScore = kUnsetScore;
    net.dataState = DataState::NoData;
}

}  // namespace

bool buildCases(BayesNet& net, Prompter& prompter, const ProgressSink& progress,
                const Cancellation& cancel) {
    if (!net.isOwner || net.dataState != DataState::Loaded || !net.dataSet) {
        return false;
    }
    if (!net.caseTable) {
        net.caseTable = std::make_shared<CaseTable>();
    }
    CaseTable& cases = *net.caseTable;
    const std::size_t columns = net.dataSet->columnCount();
    if (!cases.empty() && cases.caseCount() != columns) {
        prompter.message(Severity::Plain, kDifferentExperimentCount);
        return false;
    }
    if (cases.empty()) {
        cases.createCases(columns);
    }
    // The memory of the cases is bound by the file's: nodes that the file does not list take
    // no room, and many nodes sharing the name of one row may not copy it without end.
    const std::size_t fileValues = net.dataSet->rowCount() * columns;
    const std::size_t codeLimit =
        cases.storedCodeCount() + std::max(kCopiesPerValue * fileValues, kAlwaysAllowedCodes);
    const std::uint64_t nodeCount = net.nodeCount();
    std::uint64_t done = 0;
    for (BnNode* node : net.bnNodes()) {
        if (!keepGoing(progress, cancel, {kBindingPhase, done++, nodeCount})) {
            clearCases(cases, net);
            return false;
        }
        if (net.isClusterNode(*node)) {
            continue;
        }
        bool bound = false;
        try {
            bound = bindNode(cases, net, *node);
            if (bound && cases.storedCodeCount() > codeLimit) {
                throw UserError(node->name + " : " + kTooManyCopies);
            }
        } catch (const UserError& error) {
            clearCases(cases, net);
            unbindData(net);
            throw UserError(kCannotLoad + std::string(error.what()));
        }
        if (!bound) {
            clearCases(cases, net);
            return false;
        }
    }
    return true;
}

bool bindNodeData(BayesNet& net, BnNode& node) {
    if (!net.caseTable) {
        return true;
    }
    if (!net.isOwner) {
        return false;
    }
    if (net.isClusterNode(node)) {
        bindClusterNode(net, node);
        return true;
    }
    return bindNode(*net.caseTable, net, node);
}

bool bindNode(CaseTable& cases, const BayesNet& net, BnNode& node) {
    if (net.isClusterNode(node) || node.id() == 0) {
        return false;
    }
    if (net.dataState != DataState::Loaded) {
        return true;
    }
    if (!net.dataSet || cases.caseCount() != net.dataSet->columnCount()) {
        return false;
    }
    requireStoredCodesFit(node);
    const DataSet& data = *net.dataSet;
    const std::optional<std::size_t> row = data.findRow(node.name);
    if (!row) {
        cases.bindMissing(node.id());
        return true;
    }
    std::vector<StoredCode> codes(cases.caseCount(), StoredCode{kMissing});
    try {
        for (std::size_t column = 0; column < codes.size(); ++column) {
            codes[column] = codeOf(node, data.value(column, *row));
        }
    } catch (const UserError& error) {
        cases.removeNode(node.id());
        throw UserError(node.name + " : " + error.what());
    }
    commitColumn(cases, node.id(), codes);
    return true;
}

void bindClusterNode(BayesNet& net, BnNode& node) {
    if (!net.isClusterNode(node)) {
        return;
    }
    const GeneClusterData& clusters = *net.geneClusters;
    const std::uint32_t cluster = clusters.clusterRegistry->at(node.id());
    const std::size_t experiments =
        clusters.profiles.empty() ? 0 : clusters.profiles.front().size();
    if (!net.caseTable) {
        net.caseTable = std::make_shared<CaseTable>();
    }
    CaseTable& cases = *net.caseTable;
    if (cases.empty()) {
        cases.createCases(experiments);
    }
    // Cases of another experiment count belong to other data: the cluster stays without data
    // rather than filling cases that do not match its profile.
    if (cases.caseCount() != experiments) {
        return;
    }
    requireStoredCodesFit(node);
    const std::vector<double>* profile =
        cluster < clusters.profiles.size() ? &clusters.profiles[cluster] : nullptr;
    const std::vector<bool>* present =
        cluster < clusters.profilePresent.size() ? &clusters.profilePresent[cluster] : nullptr;
    std::vector<StoredCode> codes(experiments, StoredCode{kMissing});
    try {
        for (std::size_t j = 0; j < experiments; ++j) {
            if (profile != nullptr && present != nullptr && j < profile->size() &&
                j < present->size() && (*present)[j]) {
                codes[j] = codeOf(node, formatGeneral((*profile)[j], 40));
            }
        }
    } catch (const UserError& error) {
        cases.removeNode(node.id());
        throw UserError(node.name + " : " + error.what());
    }
    commitColumn(cases, node.id(), codes);
}

void clearCases(CaseTable& cases, const BayesNet& net) {
    if (net.geneClusters && net.geneClusters->clusterRegistry) {
        const auto& registry = *net.geneClusters->clusterRegistry;
        for (const ElementId id : cases.boundIds()) {
            if (!registry.contains(id)) {
                cases.removeNode(id);
            }
        }
        return;
    }
    cases.clear();
}

bool countComplete(const BayesNet& net, BnNode& node) {
    FamilyTable* counts = node.tables.completeCounts.get();
    if (!net.caseTable || counts == nullptr) {
        return false;
    }
    counts->fillZeros();
    const CaseTable& cases = *net.caseTable;
    const std::size_t caseCount = cases.caseCount();
    const std::span<const StoredCode> self = cases.column(node.id());
    if (self.size() != caseCount) {
        return true;  // the node has no data: no case is complete
    }

    // The family's columns, read in place; a member without an entry completes no case.
    struct Member {
        const StoredCode* codes;
        std::uint64_t stride;
        std::int32_t cardinality;
    };
    std::vector<Member> family;
    family.reserve(counts->freeCount());
    for (std::uint32_t position = 0; position < counts->freeCount(); ++position) {
        const std::span<const StoredCode> column = cases.column(counts->idAt(position));
        if (column.size() != caseCount) {
            return true;
        }
        family.push_back({column.data(), counts->stride(position),
                          static_cast<std::int32_t>(counts->cardinality(position))});
    }

    const std::span<double> cells = counts->values();
    for (std::size_t c = 0; c < caseCount; ++c) {
        if (self[c] < 0) {
            continue;  // an intervention on the node says nothing about its CPD
        }
        std::uint64_t cell = 0;
        bool complete = true;
        for (const Member& member : family) {
            const std::int32_t code = member.codes[c];
            // An intervened parent counts at its set state. A code beyond the member's states
            // (cases bound before its states changed) cannot be placed.
            const std::int32_t state = (code < 0 ? -code : code) - 1;
            if (code == kMissing || state >= member.cardinality) {
                complete = false;
                break;
            }
            cell += static_cast<std::uint64_t>(state) * member.stride;
        }
        if (complete) {
            cells[cell] += 1.0;
        }
    }
    return true;
}

}  // namespace quillmap
