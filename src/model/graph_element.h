#pragma once

#include <cstdint>
#include <vector>

namespace quillmap {

class Graph;
class GraphEdge;

using ElementId = std::uint32_t;

// Common part of nodes and edges. Ids are assigned by the graph (0 until then); node ids and
// edge ids are separate number spaces, each starting at 1.
class GraphElement {
  public:
    explicit GraphElement(bool directed) : directed_(directed) {}
    virtual ~GraphElement() = default;
    GraphElement(const GraphElement&) = delete;
    GraphElement& operator=(const GraphElement&) = delete;

    // Whether a cycle is reachable from this element (see Graph for the walk).
    virtual bool hasCycle() = 0;

    Graph* owner() const { return owner_; }
    ElementId id() const { return id_; }
    bool directed() const { return directed_; }

  private:
    friend class Graph;
    friend class GraphWalk;
    Graph* owner_ = nullptr;
    ElementId id_ = 0;
    bool directed_;
    // Marks of the cycle walk: the walk number that last visited the element, and whether the
    // element is on the walk's current path.
    std::uint64_t visitedIn_ = 0;
    bool onPath_ = false;
};

class GraphNode : public GraphElement {
  public:
    explicit GraphNode(bool directed = true) : GraphElement(directed) {}
    ~GraphNode() override = default;

    bool hasCycle() override;

    // "Root Node": no in-edge may be attached while set. Setting it deletes every in-edge
    // through the owner graph, last to first. Clearing only clears the flag.
    bool noParents() const { return noParents_; }
    bool noChildren() const { return noChildren_; }
    void setNoParents(bool flag);
    void setNoChildren(bool flag);

    // Queries; out- and in-edges are empty for undirected nodes, whose edges are all in
    // allEdges().
    std::vector<GraphEdge*> outEdges() const;
    std::vector<GraphEdge*> inEdges() const;
    std::vector<GraphEdge*> allEdges() const;
    std::vector<GraphNode*> parents() const;
    std::vector<GraphNode*> children() const;
    std::vector<GraphNode*> neighbours() const;

    // The raw lists, in attach order (for directed nodes the same as outEdges/inEdges).
    const std::vector<GraphEdge*>& outList() const { return out_; }
    const std::vector<GraphEdge*>& inList() const { return in_; }
    std::size_t parentCount() const { return in_.size(); }

    // Append to the out- / in-list; fail when already listed or, for a directed node, when
    // noChildren (out) / noParents (in) is set.
    bool attachOut(GraphEdge* edge);
    bool attachIn(GraphEdge* edge);
    // Remove the first occurrence; report whether there was one.
    bool detachOut(GraphEdge* edge);
    bool detachIn(GraphEdge* edge);

  private:
    friend class Graph;
    bool noParents_ = false;
    bool noChildren_ = false;
    std::vector<GraphEdge*> out_;
    std::vector<GraphEdge*> in_;
};

class GraphEdge : public GraphElement {
  public:
    // Network edges are directed, attached, weight 0 and thickness 0.1.
    explicit GraphEdge(bool directed = true, float weight = 0.0f, double thickness = 0.1,
                       bool attached = true)
        : GraphElement(directed), weight_(weight), thickness_(thickness), attached_(attached) {}
    // An attached edge removes itself from the lists of both ends.
    ~GraphEdge() override;

    bool hasCycle() override;

    GraphNode* from() const { return from_; }
    GraphNode* to() const { return to_; }
    // When attached, setting an end also appends the edge to that node's out- / in-list, and
    // fails (leaving the end as it was) when the node refuses it.
    bool setFrom(GraphNode* node);
    bool setTo(GraphNode* node);
    // The other end of the edge seen from node.
    GraphNode* otherEnd(const GraphNode* node) const { return node == from_ ? to_ : from_; }

    float weight() const { return weight_; }
    void setWeight(float weight) { weight_ = weight; }
    double thickness() const { return thickness_; }
    void setThickness(double thickness) { thickness_ = thickness; }
    bool attached() const { return attached_; }

  private:
    friend class Graph;
    GraphNode* from_ = nullptr;
    GraphNode* to_ = nullptr;
    float weight_;
    double thickness_;
    bool attached_;
};

}  // namespace quillmap
