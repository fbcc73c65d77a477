/*
 * Computes posteriors of discrete nodes, one case at a time, by passing messages between cliques
 * of the network. build fixes the structure: cliques, separators in directed pairs and the message
 * order. loadParameters then multiplies the CPDs into clique tables, and enterCase applies the
 * observed states and runs the messages. The posterior and likelihood methods read clique beliefs,
 * which are made on first use and kept until the next case. Tables carry a base-2 log scale beside
 * them, their true values being cells times 2^scale. After a CPD changes, loadParameters and
 * enterCase must run again, in that order.
 */
#include "inference/junction_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "inference/clique_forest.h"
#include "inference/triangulation.h"

namespace quillmap {

namespace {

// A product whose largest cell is below this may have lost cells to underflow that matter
// (cells of true value below the smallest double, 1e-308, next to it): it is made again with a
// rescale after every factor. Cells more than 1e-100 below the largest are negligible.
constexpr double kUnderflowGuard = 1e-200;
// As a log scale this survives adding finite scales, so a product that became all 0 stays marked
// as impossible through later sums.
constexpr double kImpossible = -std::numeric_limits<double>::infinity();

// Starting from 0 makes an empty span give 0. A NaN cell is passed over, since std::max keeps its
// first argument when the comparison fails.
double largestCell(std::span<const double> values) {
    double largest = 0.0;
    for (double v : values) {
        largest = std::max(largest, v);
    }
    return largest;
}

// Scales the values by a power of two that brings their largest cell into [1, 2) and returns
// the exponent taken out (the values were divided by 2^exponent); -infinity when all are 0 (or
// not finite), leaving them as they are. Powers of two keep every cell exact and need no
// logarithm per message.
double scaleToLargestOne(std::span<double> values) {
    const double largest = largestCell(values);
    if (!(largest > 0.0) || !std::isfinite(largest)) {
        return kImpossible;
    }
    // For a largest cell of 0.3 the exponent is -2: the cells are multiplied by 4, the largest
    // becomes 1.2 and -2 is returned.
    int exponent = std::ilogb(largest);
    const auto taken = static_cast<double>(exponent);
    // With a largest cell of 2^-1074 the steps multiply by 2^1000 and then by 2^74, as 2^1074
    // would overflow.
    while (exponent != 0) {
        // 2^-exponent itself may not be a double (subnormal largest cells): at most two steps.
        const int step = std::clamp(exponent, -1000, 1000);
        const double factor = std::ldexp(1.0, -step);
        for (double& v : values) {
            v *= factor;
        }
        exponent -= step;
    }
    return taken;
}

// A message whose largest cell lies within [2^-30, 2^30] is left as it is (its scale exponent
// is 0): rescaling every message would cost a pass over it, and a product of such messages
// drifts only slowly towards the underflow guard, where the careful path takes over.
double rescaleOutsideBand(std::span<double> values, double largest) {
    constexpr double kLow = 0x1p-30;
    constexpr double kHigh = 0x1p30;
    // A largest cell of 2^-40 is brought to 1 and -40 is returned, while 0.001 stays as it is. A
    // largest cell of 0 lies outside the band too, which is how an all-0 message gets its
    // -infinity.
    return largest >= kLow && largest <= kHigh ? 0.0 : scaleToLargestOne(values);
}

}  // namespace

bool JunctionTree::build(BayesNet& net, OversizedClique* oversized) {
    // The old tree and the familyClique marks go first, so a failed build leaves the network
    // without a tree instead of with one that no longer fits. A network without nodes succeeds and
    // has no tree either.
    net.junctionTree.reset();
    if (oversized != nullptr) {
        *oversized = {};
    }
    for (BnNode* node : net.bnNodes()) {
        node->familyClique = -1;
    }
    if (net.nodeCount() == 0) {
        return true;
    }
    std::unique_ptr<JunctionTree> tree(new JunctionTree(net));
    if (!tree->compile(oversized)) {
        return false;
    }
    // The marks are written only once compile has succeeded. The tree holds its nodes as const, so
    // the writable node is looked up by id.
    for (std::size_t c = 0; c < tree->cliques_.size(); ++c) {
        for (const BnNode* node : tree->cliques_[c].assigned) {
            net.findBnNode(node->id())->familyClique = static_cast<std::int32_t>(c);
        }
    }
    net.junctionTree = std::move(tree);
    return true;
}

JunctionTree* JunctionTree::of(const BayesNet& net) {
    // Gives null both when there is no tree and when the stored object is of another type.
    return dynamic_cast<JunctionTree*>(net.junctionTree.get());
}

bool JunctionTree::matches(const BayesNet& net) const {
    // Equal sizes mean that the highest id has not moved since the build, which also keeps the
    // lookups by node id below in range.
    if (&net != &net_ || net.lastNodeId() + 1 != parentsAtBuild_.size()) {
        return false;
    }
    std::size_t nodes = 0;
    for (const BnNode* node : net.bnNodes()) {
        ++nodes;
        const std::vector<ElementId>& before = parentsAtBuild_[node->id()];
        const std::vector<GraphEdge*>& now = node->inList();
        // Parents are compared position by position, so the same parents in another order count as
        // a change. A node with no family clique was not part of the build.
        if (before.size() != now.size() || node->familyClique < 0) {
            return false;
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i]->from()->id() != before[i]) {
                return false;
            }
        }
    }
    // compile assigns each node to one clique, so this sum is the node count at build time. It
    // reveals a deleted node without children, which the loop above cannot notice.
    std::size_t assigned = 0;
    for (const Clique& clique : cliques_) {
        assigned += clique.assigned.size();
    }
    return nodes == assigned;
}

bool JunctionTree::compile(OversizedClique* oversized) {
    // The steps work on node indices in node order, so index order is id order.
    std::vector<const BnNode*> nodes;
    std::vector<std::size_t> indexOf(static_cast<std::size_t>(net_.lastNodeId()) + 1, 0);
    parentsAtBuild_.assign(static_cast<std::size_t>(net_.lastNodeId()) + 1, {});
    for (const BnNode* node : net_.bnNodes()) {
        indexOf[node->id()] = nodes.size();
        nodes.push_back(node);
        // Parent ids are kept in inList order, because matches compares them in that order later.
        for (const GraphEdge* edge : node->inList()) {
            parentsAtBuild_[node->id()].push_back(edge->from()->id());
        }
    }
    const std::size_t n = nodes.size();
    std::vector<std::uint32_t> stateCounts(n);
    std::vector<std::vector<std::size_t>> parentsOf(n);
    std::vector<std::vector<std::size_t>> families(n);
    for (std::size_t i = 0; i < n; ++i) {
        stateCounts[i] = nodes[i]->stateCount();
        if (stateCounts[i] == 0) {
            return false;  // no table can be built over it
        }
        for (ElementId parent : parentsAtBuild_[nodes[i]->id()]) {
            parentsOf[i].push_back(indexOf[parent]);
        }
        // The family is the node with its parents as a sorted set: node 3 with parents 5 and 2
        // becomes {2, 3, 5}, and a parent listed twice counts once.
        families[i] = parentsOf[i];
        families[i].push_back(i);
        std::sort(families[i].begin(), families[i].end());
        families[i].erase(std::unique(families[i].begin(), families[i].end()), families[i].end());
    }

    EliminationCliques elimination =
        eliminationCliques(moralGraph(parentsOf), stateCounts, kMaxAllocatedCells);
    if (!elimination.oversized.empty()) {
        if (oversized != nullptr) {
            // The elimination speaks in indices, which mean nothing outside this method, so they
            // are turned back into ids for the caller.
            for (std::size_t v : elimination.oversized) {
                oversized->nodes.push_back(nodes[v]->id());
                oversized->stateCounts.push_back(stateCounts[v]);
            }
        }
        return false;
    }
    const std::vector<std::vector<std::size_t>>& members = elimination.cliques;
    const CliqueForest forest = spanningForest(members, n);
    // A home is a clique that takes in a node's whole family, so that its CPD can be multiplied
    // into that one table.
    const std::optional<std::vector<std::size_t>> homes = familyHomes(members, families, n);
    if (!homes) {
        return false;
    }

    const std::size_t k = members.size();
    cliques_.assign(k, {});
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t v : members[c]) {
            cliques_[c].vars.push_back(nodes[v]->id());
        }
        cliques_[c].component = forest.componentOf[c];
    }
    componentCount_ = forest.componentCount;
    rootOfComponent_.assign(componentCount_, k);
    // Counting down makes the last write for a component its lowest clique index: cliques 1, 3 and
    // 4 give root 1. That is also where schedule starts its walk of the component.
    for (std::size_t c = k; c-- > 0;) {
        rootOfComponent_[cliques_[c].component] = c;
    }
    // One clique per node, so its CPD enters the overall product once; a second copy would square
    // its probabilities.
    for (std::size_t i = 0; i < n; ++i) {
        cliques_[(*homes)[i]].assigned.push_back(nodes[i]);
    }
    addSeparators(forest.edges);
    schedule();
    return true;
}

// Stores two directed separators for each forest edge, one per message direction, side by side in
// separators_. The first edge takes indices 0 (i to j) and 1 (j to i), the second takes 2 and 3.
void JunctionTree::addSeparators(const std::vector<std::pair<std::size_t, std::size_t>>& edges) {
    separators_.clear();
    for (const auto& [i, j] : edges) {
        Separator forward;
        forward.from = i;
        forward.to = j;
        // std::set_intersection needs both id lists in ascending order. They have it as long as
        // the members of a clique are listed by ascending index.
        std::set_intersection(cliques_[i].vars.begin(), cliques_[i].vars.end(),
                              cliques_[j].vars.begin(), cliques_[j].vars.end(),
                              std::back_inserter(forward.vars));
        Separator backward = forward;
        std::swap(backward.from, backward.to);
        // These indices are taken from the size before either push, so the four lines below must
        // stay ahead of the pushes.
        forward.reverse = separators_.size() + 1;
        backward.reverse = separators_.size();
        cliques_[j].incoming.push_back(separators_.size());
        cliques_[i].incoming.push_back(separators_.size() + 1);
        separators_.push_back(std::move(forward));
        separators_.push_back(std::move(backward));
    }
}

// Gives the tables their shapes and sets up the walks between them. The walks depend on shapes and
// not on values, so they are planned once here and reused for every case.
bool JunctionTree::makeTables() {
    const auto variablesOf = [&](const std::vector<ElementId>& ids) {
        std::vector<Variable> vars;
        for (ElementId id : ids) {
            vars.push_back(net_.findBnNode(id)->variable());
        }
        return vars;
    };
    const std::size_t k = cliques_.size();
    full_.assign(k, {});
    fullLogScale_.assign(k, 0.0);
    withEvidence_.assign(k, {});
    beliefs_.assign(k, {});
    beliefTotal_.assign(k, 0.0);
    beliefLogScale_.assign(k, 0.0);
    work_.assign(k, {});
    beliefReady_.assign(k, false);
    for (std::size_t c = 0; c < k; ++c) {
        if (!full_[c].build(variablesOf(cliques_[c].vars))) {
            return false;
        }
        const auto cells = static_cast<std::size_t>(full_[c].cellCount());
        withEvidence_[c].assign(cells, 0.0);
        beliefs_[c].assign(cells, 0.0);
        work_[c].assign(cells, 0.0);
    }
    messages_.assign(separators_.size(), {});
    messageLogScale_.assign(separators_.size(), 0.0);
    cliqueToMessage_.assign(separators_.size(), {});
    messageIntoTarget_.assign(separators_.size(), {});
    // The clique tables must all exist by now, as each plan pairs a message with the table it is
    // summed from or multiplied into.
    for (std::size_t e = 0; e < separators_.size(); ++e) {
        if (!messages_[e].build(variablesOf(separators_[e].vars))) {
            return false;
        }
        cliqueToMessage_[e] = planScatter(full_[separators_[e].from], messages_[e]);
        messageIntoTarget_[e] = planMultiply(messages_[e], full_[separators_[e].to]);
    }
    // Indexed by element id, with -1 for a node that is not observed.
    observed_.assign(static_cast<std::size_t>(net_.lastNodeId()) + 1, -1);
    componentActive_.assign(componentCount_, true);
    return true;
}

void JunctionTree::schedule() {
    // Per part: a breadth-first walk from its first clique. Messages towards the root in reverse
    // walk order, then away from it in walk order: every input of a message comes first.
    const std::size_t k = cliques_.size();
    std::vector<bool> seen(k, false);
    std::vector<std::size_t> up;
    std::vector<std::size_t> down;
    for (std::size_t root = 0; root < k; ++root) {
        if (seen[root]) {
            continue;
        }
        // Example: for a chain of cliques 0 - 1 - 2 the walk is 0, 1, 2. The upward messages are
        // found as 1 to 0, then 2 to 1, and are reversed, so the order is 2 to 1, 1 to 0, 0 to 1,
        // 1 to 2.
        std::vector<std::size_t> walk{root};
        seen[root] = true;
        std::vector<std::size_t> partUp;
        for (std::size_t at = 0; at < walk.size(); ++at) {
            for (std::size_t edge : cliques_[walk[at]].incoming) {
                const std::size_t child = separators_[edge].from;
                if (!seen[child]) {
                    seen[child] = true;
                    walk.push_back(child);
                    partUp.push_back(edge);                     // child -> parent
                    down.push_back(separators_[edge].reverse);  // parent -> child
                }
            }
        }
        up.insert(up.end(), partUp.rbegin(), partUp.rend());
    }
    order_ = up;
    order_.insert(order_.end(), down.begin(), down.end());
}

bool JunctionTree::loadParameters() {
    // The tables are allocated on the first call; later calls refill the same ones with the
    // current CPDs.
    if (!tablesReady_) {
        if (!makeTables()) {
            return false;
        }
        tablesReady_ = true;
    }
    for (std::size_t c = 0; c < cliques_.size(); ++c) {
        full_[c].fillOnes();
        fullLogScale_[c] = 0.0;
        // Rescaled after every factor, so that a clique holding many families keeps its
        // smallest products.
        for (const BnNode* node : cliques_[c].assigned) {
            if (!node->tables.workingCpd || !node->tables.workingCpd->multiplyInto(full_[c])) {
                return false;
            }
            fullLogScale_[c] += scaleToLargestOne(full_[c].values());
        }
    }
    return true;
}

// Copies the clique table with the cells that contradict the observations set to 0. The shape
// stays full, so the planned walks fit whatever is observed.
void JunctionTree::applyEvidence(std::size_t clique) {
    const Potential& full = full_[clique];
    std::vector<double>& out = withEvidence_[clique];
    CellWalk walk;
    bool anyObserved = false;
    for (std::uint32_t p = 0; p < full.freeCount(); ++p) {
        const std::int32_t state = observed_[full.idAt(p)];
        if (state >= 0) {
            // An observed variable adds a fixed offset instead of a loop: state 2 with stride 6
            // starts the walk 12 cells further on.
            const std::uint64_t offset = static_cast<std::uint64_t>(state) * full.stride(p);
            walk.addOffset(offset, offset);
            anyObserved = true;
        } else {
            walk.addDimension(full.cardinality(p), full.stride(p), full.stride(p));
        }
    }
    const std::span<const double> values = full.values();
    if (!anyObserved) {
        std::copy(values.begin(), values.end(), out.begin());
        return;
    }
    // The walk visits only the cells that agree with the observations, so the rest must be cleared
    // of the previous case beforehand.
    std::fill(out.begin(), out.end(), 0.0);
    walk.finish();
    applyWalk(walk, out.data(), values.data(), [](double& d, double s) { d = s; });
}

// The careful way to multiply a clique's table with its incoming messages: the product is brought
// back to a largest cell in [1, 2) after each factor, and the exponents taken out are added to the
// returned log scale. An index that no separator has as skipEdge takes in every message.
double JunctionTree::collectRescaling(std::size_t clique, std::size_t skipEdge,
                                      std::vector<double>& out) {
    out = withEvidence_[clique];
    double logScale = fullLogScale_[clique] + scaleToLargestOne(out);
    for (std::size_t in : cliques_[clique].incoming) {
        if (in != skipEdge) {
            applyWalk(messageIntoTarget_[in], out.data(), messages_[in].values().data(),
                      [](double& d, double s) { d *= s; });
            logScale += messageLogScale_[in] + scaleToLargestOne(out);
        }
    }
    return logScale;
}

// Starts the message again from the evidence table, overwriting the work table and the message
// that computeMessage had filled. The scale returned covers the product; bringing the message
// itself into the band is left to the caller.
double JunctionTree::remakeMessageRescaling(std::size_t edge) {
    const Separator& separator = separators_[edge];
    std::vector<double>& work = work_[separator.from];
    const double logScale = collectRescaling(separator.from, separator.reverse, work);
    Potential& message = messages_[edge];
    message.fillZeros();
    applyWalk(cliqueToMessage_[edge], message.values().data(), work.data(),
              [](double& d, double s) { d += s; });
    return logScale;
}

void JunctionTree::computeMessage(std::size_t edge) {
    // The common case, kept in one piece so that the walks inline: no rescaling until the
    // message shows that the product came too close to underflow.
    const Separator& separator = separators_[edge];
    std::vector<double>& work = work_[separator.from];
    work = withEvidence_[separator.from];
    double logScale = fullLogScale_[separator.from];
    for (std::size_t in : cliques_[separator.from].incoming) {
        // What the target sent to this clique is left out, as it would otherwise get its own
        // evidence back and count it twice.
        if (in != separator.reverse) {
            applyWalk(messageIntoTarget_[in], work.data(), messages_[in].values().data(),
                      [](double& d, double s) { d *= s; });
            logScale += messageLogScale_[in];
        }
    }
    Potential& message = messages_[edge];
    message.fillZeros();
    applyWalk(cliqueToMessage_[edge], message.values().data(), work.data(),
              [](double& d, double s) { d += s; });
    double largest = largestCell(message.values());
    // Factors within the band can still add up: 23 messages with a largest cell of 2^-30 give
    // about 2e-208, below the guard. An all-0 message comes here too, which tells an underflow
    // from a case that is truly impossible.
    if (!(largest >= kUnderflowGuard)) {
        logScale = remakeMessageRescaling(edge);
        largest = largestCell(message.values());
    }
    // An impossible case leaves the message all 0 with log scale -infinity.
    messageLogScale_[edge] = logScale + rescaleOutsideBand(message.values(), largest);
}

// Multiplies the evidence table with every incoming message, so all messages into the clique must
// have been computed. The cells are not normalised: their total times 2^scale is the probability
// of the evidence in this component. The reference points into the tree and its content changes
// with later cases.
const std::vector<double>& JunctionTree::belief(std::size_t clique) {
    if (!beliefReady_[clique]) {
        std::vector<double>& b = beliefs_[clique];
        b = withEvidence_[clique];
        double logScale = fullLogScale_[clique];
        for (std::size_t in : cliques_[clique].incoming) {
            applyWalk(messageIntoTarget_[in], b.data(), messages_[in].values().data(),
                      [](double& d, double s) { d *= s; });
            logScale += messageLogScale_[in];
        }
        double total = 0.0;
        for (double v : b) {
            total += v;
        }
        if (!(total >= kUnderflowGuard)) {
            // separators_.size() is no separator's index, so no message is skipped.
            logScale = collectRescaling(clique, separators_.size(), b);
            total = 0.0;
            for (double v : b) {
                total += v;
            }
        }
        beliefTotal_[clique] = total;
        beliefLogScale_[clique] = logScale;
        beliefReady_[clique] = true;
    }
    return beliefs_[clique];
}

// Returns 0 when the messages have been run, 1 when the case holds an intervention, and -1 for a
// case index out of range, tables not yet made or a state code too large. After 1 or -1 no new
// posteriors are available.
int JunctionTree::enterCase(const CaseTable& cases, std::size_t caseIndex,
                            const std::vector<bool>* components) {
    if (caseIndex >= cases.caseCount() || !tablesReady_) {
        return -1;
    }
    for (const BnNode* node : net_.bnNodes()) {
        const StateCode code = cases.value(caseIndex, node->id());
        if (code < 0) {
            return 1;
        }
        if (code > 0 && stateIndexOf(code) >= node->stateCount()) {
            return -1;  // a code the node's states cannot hold
        }
        // Code 0 is a missing value and becomes -1. Each node's entry is overwritten, so nothing
        // observed in an earlier case remains after a full pass.
        observed_[node->id()] = code > 0 ? static_cast<std::int32_t>(stateIndexOf(code)) : -1;
    }
    // A list of the wrong length is ignored and every component is run.
    if (components != nullptr && components->size() == componentCount_) {
        componentActive_ = *components;
    } else {
        std::fill(componentActive_.begin(), componentActive_.end(), true);
    }
    // The evidence must be in all active cliques before the first message, since messages start
    // from withEvidence_. Skipped components keep the tables of an earlier case, and
    // caseLogLikelihood answers NaN for them.
    for (std::size_t c = 0; c < cliques_.size(); ++c) {
        beliefReady_[c] = false;
        if (componentActive_[cliques_[c].component]) {
            applyEvidence(c);
        }
    }
    for (std::size_t edge : order_) {
        if (componentActive_[cliques_[separators_[edge].from].component]) {
            computeMessage(edge);
        }
    }
    return 0;
}

// Sums the belief of the node's home clique down to the variables of table, which must all belong
// to that clique.
bool JunctionTree::familyPosterior(const BnNode& node, Potential& table) {
    if (node.familyClique < 0 || static_cast<std::size_t>(node.familyClique) >= cliques_.size()) {
        return false;
    }
    const auto c = static_cast<std::size_t>(node.familyClique);
    const std::vector<double>& b = belief(c);
    const double total = beliefTotal_[c];
    // A total of 0 means that the case is impossible under the current CPDs. The caller's table
    // has not been touched yet.
    if (!(total > 0.0) || !std::isfinite(total)) {
        return false;
    }
    table.fillZeros();
    // Cells of 0.2 and 0.6 with total 0.8 become 0.25 and 0.75. The log scale applies to cells and
    // total alike and cancels, so it is not needed here.
    const double scale = 1.0 / total;
    applyWalk(planScatter(full_[c], table), table.values().data(), b.data(),
              [scale](double& d, double s) { d += s * scale; });
    return true;
}

// Unlike familyPosterior this does not clear the table: a successful call adds cells that sum to
// 1, so ten cases add a count of 10. The caller must have set the starting values.
bool JunctionTree::addFamilyPosterior(const BnNode& node, Potential& counts) {
    if (node.familyClique < 0 || static_cast<std::size_t>(node.familyClique) >= cliques_.size()) {
        return false;
    }
    const auto c = static_cast<std::size_t>(node.familyClique);
    const std::vector<double>& b = belief(c);
    const double total = beliefTotal_[c];
    if (!(total > 0.0) || !std::isfinite(total)) {
        return false;
    }
    const double scale = 1.0 / total;
    applyWalk(planScatter(full_[c], counts), counts.values().data(), b.data(),
              [scale](double& d, double s) { d += s * scale; });
    return true;
}

double JunctionTree::caseLogLikelihood(std::size_t component) {
    // NaN stands for "not computed", which keeps it apart from the -infinity of an impossible
    // case.
    if (component >= componentCount_ || !tablesReady_ || !componentActive_[component]) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Once the messages are in, any clique of the component would give the same probability; the
    // root is simply a fixed choice.
    const std::size_t root = rootOfComponent_[component];
    belief(root);
    const double total = beliefTotal_[root];
    if (!(total > 0.0)) {
        return -std::numeric_limits<double>::infinity();
    }
    // The scale is in powers of two and the result is a natural logarithm: total 0.5 with scale -3
    // is 0.0625, and ln 0.5 - 3 ln 2 is about -2.77.
    return std::log(total) + beliefLogScale_[root] * std::numbers::ln2;
}

// The node must have a family clique in this tree, as a mark of -1 would turn into a huge index.
std::size_t JunctionTree::componentOfNode(const BnNode& node) const {
    return cliques_[static_cast<std::size_t>(node.familyClique)].component;
}

// Works from state counts, not from tables, so the size is known before loadParameters: variables
// with 2, 3 and 4 states give 24.
std::uint64_t JunctionTree::cliqueCells(std::size_t clique) const {
    std::uint64_t cells = 1;
    for (ElementId id : cliques_[clique].vars) {
        cells *= net_.findBnNode(id)->stateCount();
    }
    return cells;
}

// Counts the cells of one table per clique; working copies and message tables come on top of this.
std::uint64_t JunctionTree::totalCliqueCells() const {
    std::uint64_t total = 0;
    for (std::size_t c = 0; c < cliques_.size(); ++c) {
        total += cliqueCells(c);
    }
    return total;
}

std::uint64_t JunctionTree::largestCliqueCells() const {
    std::uint64_t largest = 0;
    for (std::size_t c = 0; c < cliques_.size(); ++c) {
        largest = std::max(largest, cliqueCells(c));
    }
    return largest;
}

}  // namespace quillmap
