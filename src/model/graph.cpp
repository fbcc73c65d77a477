/*
 * Owns nodes and edges and keeps the links between them in step. Nodes sit in a vector indexed by
 * id and edges in a map, while edge ends and the nodes' out and in lists are plain pointers. An
 * attached edge enters those lists through setFrom and setTo and leaves them in its destructor, so
 * erasing it from the map also unlinks it. Returned ids go into min-heaps and are issued again,
 * smallest first. Both hasCycle methods run a GraphWalk, which keeps its marks on the elements
 * themselves.
 */
#include "model/graph.h"

#include <algorithm>
#include <functional>

namespace quillmap {

// The cycle walk: a depth-first walk that marks elements while they are on the current path;
// meeting a marked element means a cycle. Finished nodes are remembered for the length of one
// walk, which gives the same answer as re-walking them while keeping the walk linear.
class GraphWalk {
  public:
    // The marks live on the elements, so they are cleared on every way out, including the early
    // return when a cycle is found. Two walks must not overlap on the same elements.
    ~GraphWalk() {
        for (GraphElement* element : touched_) {
            element->visitedIn_ = 0;
            element->onPath_ = false;
        }
    }

    bool directedFrom(GraphNode* start, GraphEdge* startEdge) {
        // The start edge stays marked for the whole walk. For edge 1 -> 2 with 2 -> 3 and 3 -> 1,
        // the walk visits 2, 3 and 1, then meets the marked edge and reports a cycle.
        if (startEdge != nullptr) {
            touch(startEdge);
        }
        if (start == nullptr) {
            return false;
        }
        if (start->onPath_) {
            return true;
        }
        struct Frame {
            GraphNode* node;
            std::size_t next;
        };
        std::vector<Frame> stack;
        touch(start);
        stack.push_back({start, 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::vector<GraphEdge*>& out = frame.node->outList();
            if (frame.next == out.size()) {
                // A finished node leaves the path but stays visited. With 1 -> 2 -> 4 and 1 -> 3
                // -> 4, node 4 is off the path when 3 reaches it, so it is skipped and no cycle is
                // reported.
                frame.node->onPath_ = false;
                stack.pop_back();
                continue;
            }
            // The position advances before the push below, which may move the stack's storage and
            // invalidate frame.
            GraphEdge* edge = out[frame.next++];
            GraphNode* next = edge->to();
            if (edge->onPath_ || (next != nullptr && next->onPath_)) {
                return true;
            }
            if (next == nullptr || next->visitedIn_ != 0) {
                continue;
            }
            touch(next);
            stack.push_back({next, 0});
        }
        return false;
    }

    // Without directions, reaching a visited node by an edge other than the one it arrived on
    // closes a cycle, so path marks are not consulted here.
    bool undirectedFrom(GraphNode* start) {
        struct Frame {
            GraphNode* node;
            GraphEdge* arrival;
            std::size_t next;
        };
        std::vector<Frame> stack;
        touch(start);
        stack.push_back({start, nullptr, 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::size_t outCount = frame.node->outList().size();
            const std::size_t total = outCount + frame.node->inList().size();
            if (frame.next == total) {
                stack.pop_back();
                continue;
            }
            // Out and in lists are walked as one sequence: with two out edges, index 3 is
            // inList()[1].
            const std::size_t index = frame.next++;
            GraphEdge* edge = index < outCount ? frame.node->outList()[index]
                                               : frame.node->inList()[index - outCount];
            // Edges are compared, not nodes, so two parallel edges between the same pair count as
            // a cycle.
            if (edge == frame.arrival) {
                continue;
            }
            GraphNode* other = edge->otherEnd(frame.node);
            if (other == nullptr) {
                continue;
            }
            if (other->visitedIn_ != 0) {
                return true;
            }
            touch(other);
            stack.push_back({other, edge, 0});
        }
        return false;
    }

  private:
    void touch(GraphElement* element) {
        element->visitedIn_ = 1;
        element->onPath_ = true;
        touched_.push_back(element);
    }

    std::vector<GraphElement*> touched_;
};

// ---- GraphNode ----

bool GraphNode::hasCycle() {
    GraphWalk walk;
    return directed() ? walk.directedFrom(this, nullptr) : walk.undirectedFrom(this);
}

void GraphNode::setNoParents(bool flag) {
    if (flag && owner() != nullptr) {
        // Each deletion shortens in_, because the destructor of an attached edge calls detachIn.
        // The flag alone would only stop later attachments.
        while (!in_.empty()) {
            owner()->deleteEdge(in_.back());
        }
    }
    noParents_ = flag;
}

void GraphNode::setNoChildren(bool flag) {
    if (flag && owner() != nullptr) {
        while (!out_.empty()) {
            owner()->deleteEdge(out_.back());
        }
    }
    noChildren_ = flag;
}

// Empty for an undirected graph, which makes children() empty as well; allEdges and neighbours
// work for both kinds.
std::vector<GraphEdge*> GraphNode::outEdges() const {
    return directed() ? out_ : std::vector<GraphEdge*>{};
}

std::vector<GraphEdge*> GraphNode::inEdges() const {
    return directed() ? in_ : std::vector<GraphEdge*>{};
}

std::vector<GraphEdge*> GraphNode::allEdges() const {
    std::vector<GraphEdge*> all = out_;
    all.insert(all.end(), in_.begin(), in_.end());
    return all;
}

std::vector<GraphNode*> GraphNode::parents() const {
    std::vector<GraphNode*> result;
    for (GraphEdge* edge : inEdges()) {
        result.push_back(edge->from());
    }
    return result;
}

std::vector<GraphNode*> GraphNode::children() const {
    std::vector<GraphNode*> result;
    for (GraphEdge* edge : outEdges()) {
        result.push_back(edge->to());
    }
    return result;
}

std::vector<GraphNode*> GraphNode::neighbours() const {
    std::vector<GraphNode*> result;
    for (GraphEdge* edge : allEdges()) {
        result.push_back(edge->otherEnd(this));
    }
    return result;
}

bool GraphNode::attachOut(GraphEdge* edge) {
    // A second entry would outlive the edge, since detachOut erases just one match. The
    // noChildren_ flag counts only in a directed graph.
    if (std::find(out_.begin(), out_.end(), edge) != out_.end() || (directed() && noChildren_)) {
        return false;
    }
    out_.push_back(edge);
    return true;
}

bool GraphNode::attachIn(GraphEdge* edge) {
    if (std::find(in_.begin(), in_.end(), edge) != in_.end() || (directed() && noParents_)) {
        return false;
    }
    in_.push_back(edge);
    return true;
}

bool GraphNode::detachOut(GraphEdge* edge) {
    const auto it = std::find(out_.begin(), out_.end(), edge);
    if (it == out_.end()) {
        return false;
    }
    out_.erase(it);
    return true;
}

bool GraphNode::detachIn(GraphEdge* edge) {
    const auto it = std::find(in_.begin(), in_.end(), edge);
    if (it == in_.end()) {
        return false;
    }
    in_.erase(it);
    return true;
}

// ---- GraphEdge ----

GraphEdge::~GraphEdge() {
    // An edge that is not attached never entered the lists through setFrom or setTo, so there is
    // nothing to take out.
    if (attached_) {
        if (from_ != nullptr) {
            from_->detachOut(this);
        }
        if (to_ != nullptr) {
            to_->detachIn(this);
        }
    }
}

bool GraphEdge::hasCycle() {
    GraphWalk walk;
    if (directed()) {
        return walk.directedFrom(to_, this);
    }
    return walk.undirectedFrom(from_ != nullptr ? from_ : to_);
}

bool GraphEdge::setFrom(GraphNode* node) {
    // Attaching comes first, so a refusal leaves from_ unchanged. The previous node's list is not
    // touched here; reverseEdge detaches the edge from it beforehand.
    if (attached_ && node != nullptr && !node->attachOut(this)) {
        return false;
    }
    from_ = node;
    return true;
}

bool GraphEdge::setTo(GraphNode* node) {
    if (attached_ && node != nullptr && !node->attachIn(this)) {
        return false;
    }
    to_ = node;
    return true;
}

// ---- Graph ----

Graph::~Graph() {
    // Edges go first, because the destructor of an attached edge reaches into its end nodes.
    edges_.clear();
    nodes_.clear();
}

GraphNode* Graph::findNode(ElementId id) const {
    // A deleted node leaves an empty slot, so its id gives null until it is issued again.
    return id < nodes_.size() ? nodes_[id].get() : nullptr;
}

GraphEdge* Graph::findEdge(ElementId id) const {
    const auto it = edges_.find(id);
    return it == edges_.end() ? nullptr : it->second.get();
}

ElementId Graph::issueNodeId() {
    if (!freeNodeIds_.empty()) {
        // With std::greater the heap has its smallest id in front, and pop_heap moves that id to
        // the back. With 7 and 3 free, 3 is issued; with none free and 9 issued last, the next is
        // 10.
        std::pop_heap(freeNodeIds_.begin(), freeNodeIds_.end(), std::greater<>());
        const ElementId id = freeNodeIds_.back();
        freeNodeIds_.pop_back();
        return id;
    }
    return ++lastNodeId_;
}

ElementId Graph::issueEdgeId() {
    if (!freeEdgeIds_.empty()) {
        std::pop_heap(freeEdgeIds_.begin(), freeEdgeIds_.end(), std::greater<>());
        const ElementId id = freeEdgeIds_.back();
        freeEdgeIds_.pop_back();
        return id;
    }
    return ++lastEdgeId_;
}

ElementId Graph::smallestFreeNodeId() const {
    // 0 stands for no free id.
    return freeNodeIds_.empty() ? 0 : freeNodeIds_.front();
}

bool Graph::addNode(std::unique_ptr<GraphNode> node) {
    if (!node || node->directed() != directed_) {
        return false;
    }
    insertNodeWithId(std::move(node), issueNodeId());
    return true;
}

// Leaves lastNodeId_ and the free ids alone, so a caller that picks ids itself must bring them in
// line, for example with copyIdState. The slot must be empty, since nodeCount_ rises in any case.
void Graph::insertNodeWithId(std::unique_ptr<GraphNode> node, ElementId id) {
    if (id >= nodes_.size()) {
        nodes_.resize(static_cast<std::size_t>(id) + 1);
    }
    node->owner_ = this;
    node->id_ = id;
    nodes_[id] = std::move(node);
    ++nodeCount_;
}

bool Graph::hasEqualEdge(const GraphEdge& edge) const {
    if (edge.directed()) {
        if (edge.from() == nullptr) {
            return false;
        }
        return std::any_of(edge.from()->outList().begin(), edge.from()->outList().end(),
                           [&](const GraphEdge* other) {
                               // An attached edge can stand in the node's list before addEdge
                               // accepts it, so the edge itself and edges this graph does not own
                               // are left out.
                               return other != &edge && other->owner() == this &&
                                      other->to() == edge.to();
                           });
    }
    for (const GraphNode* end : {edge.from(), edge.to()}) {
        if (end == nullptr) {
            continue;
        }
        for (const GraphEdge* other : end->allEdges()) {
            if (other == &edge || other->owner() != this) {
                continue;
            }
            // Without directions, 1 - 2 equals 2 - 1, so both orders are compared. In a directed
            // graph the two may exist side by side.
            if ((other->from() == edge.from() && other->to() == edge.to()) ||
                (other->from() == edge.to() && other->to() == edge.from())) {
                return true;
            }
        }
    }
    return false;
}

bool Graph::addEdge(std::unique_ptr<GraphEdge> edge) {
    if (!edge || edge->directed() != directed_ || hasEqualEdge(*edge)) {
        return false;  // the edge is destroyed here, detaching itself
    }
    insertEdgeWithId(std::move(edge), issueEdgeId());
    return true;
}

void Graph::insertEdgeWithId(std::unique_ptr<GraphEdge> edge, ElementId id) {
    edge->owner_ = this;
    edge->id_ = id;
    edges_[id] = std::move(edge);
}

bool Graph::deleteEdge(GraphEdge* edge) {
    if (edge == nullptr) {
        return false;
    }
    const auto it = edges_.find(edge->id());
    // Ids are unique only within one graph, so the pointer is compared too; an edge of another
    // graph with the same id is refused.
    if (it == edges_.end() || it->second.get() != edge) {
        return false;
    }
    // Read before the erase, which destroys the edge.
    const ElementId id = edge->id();
    edges_.erase(it);
    freeEdgeIds_.push_back(id);
    std::push_heap(freeEdgeIds_.begin(), freeEdgeIds_.end(), std::greater<>());
    return true;
}

bool Graph::deleteNode(GraphNode* node) {
    if (node == nullptr || findNode(node->id()) != node) {
        return false;
    }
    // An attached edge takes itself out of out_ when deleted, so front() is another edge each
    // round. This must happen while the node still exists.
    while (!node->out_.empty()) {
        if (!deleteEdge(node->out_.front())) {
            node->out_.erase(node->out_.begin());  // not ours; just forget it
        }
    }
    while (!node->in_.empty()) {
        if (!deleteEdge(node->in_.front())) {
            node->in_.erase(node->in_.begin());
        }
    }
    const ElementId id = node->id();
    nodes_[id].reset();
    --nodeCount_;
    freeNodeIds_.push_back(id);
    std::push_heap(freeNodeIds_.begin(), freeNodeIds_.end(), std::greater<>());
    return true;
}

void Graph::deleteAllEdges() {
    // lastEdgeId_ stays, so numbering goes on: after edges 1 to 5 the next one gets 6.
    edges_.clear();
    freeEdgeIds_.clear();
}

bool Graph::reverseEdge(GraphEdge* edge) {
    if (edge == nullptr || edge->to() == nullptr || edge->from() == nullptr ||
        edge->to()->noParents()) {
        return false;
    }
    GraphNode* oldFrom = edge->from();
    GraphNode* oldTo = edge->to();
    // setFrom and setTo only add to lists, so without this step the edge would remain in its old
    // ones.
    if (edge->attached()) {
        oldFrom->detachOut(edge);
        oldTo->detachIn(edge);
    }
    edge->from_ = nullptr;
    edge->to_ = nullptr;
    const bool fromSet = edge->setFrom(oldTo);
    const bool toSet = edge->setTo(oldFrom);
    return fromSet && toSet;
}

// Each element carries its own copy of the flag, and addNode and addEdge refuse a mismatch, so all
// copies change together.
void Graph::setDirected(bool directed) {
    directed_ = directed;
    for (GraphNode* node : nodes()) {
        node->directed_ = directed;
    }
    for (GraphEdge* edge : edges()) {
        edge->directed_ = directed;
    }
}

// Copies the free ids along with the counters, so this graph goes on issuing the same ids as the
// source would.
void Graph::copyIdState(const Graph& source) {
    lastNodeId_ = source.lastNodeId_;
    lastEdgeId_ = source.lastEdgeId_;
    freeNodeIds_ = source.freeNodeIds_;
    freeEdgeIds_ = source.freeEdgeIds_;
    directed_ = source.directed_;
}

// Unlike setFrom and setTo, this leaves the node lists alone; setEdgeLists has to supply lists
// that match.
void Graph::setEdgeEnds(GraphEdge& edge, GraphNode* from, GraphNode* to) {
    edge.from_ = from;
    edge.to_ = to;
}

void Graph::setEdgeLists(GraphNode* node, std::vector<GraphEdge*> out, std::vector<GraphEdge*> in) {
    node->out_ = std::move(out);
    node->in_ = std::move(in);
}

// Moves a node to the smallest free id and returns its old id, or 0 when no smaller one is free.
// With 2 free, node 5 becomes 2, 5 is returned and 5 joins the free ids. Data keyed by node id
// outside the graph, such as CaseTable columns, does not move with it.
ElementId Graph::takeSmallerFreeId(GraphNode* node) {
    if (freeNodeIds_.empty() || freeNodeIds_.front() >= node->id()) {
        return 0;
    }
    const ElementId oldId = node->id();
    // The check above saw the heap's front, and issueNodeId takes that same id.
    const ElementId newId = issueNodeId();
    std::unique_ptr<GraphNode> owned = std::move(nodes_[oldId]);
    owned->id_ = newId;
    nodes_[newId] = std::move(owned);
    freeNodeIds_.push_back(oldId);
    std::push_heap(freeNodeIds_.begin(), freeNodeIds_.end(), std::greater<>());
    return oldId;
}

}  // namespace quillmap
