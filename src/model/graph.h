#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "model/graph_element.h"

namespace quillmap {

// Iterates the live entries of an id-indexed slot vector in ascending id order.
template <typename Element, typename Slot>
class SlotRange {
  public:
    using Slots = std::vector<std::unique_ptr<Slot>>;

    class Iterator {
      public:
        Iterator(const Slots* slots, std::size_t index) : slots_(slots), index_(index) { skip(); }
        Element* operator*() const { return static_cast<Element*>((*slots_)[index_].get()); }
        Iterator& operator++() {
            ++index_;
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        void skip() {
            while (index_ < slots_->size() && !(*slots_)[index_]) {
                ++index_;
            }
        }
        const Slots* slots_;
        std::size_t index_;
    };

    explicit SlotRange(const Slots& slots) : slots_(&slots) {}
    Iterator begin() const { return Iterator(slots_, 0); }
    Iterator end() const { return Iterator(slots_, slots_->size()); }

  private:
    const Slots* slots_;
};

// Edges are few and come and go during a search; they live in an ordered map by id.
template <typename Element>
class EdgeRange {
  public:
    using Map = std::map<ElementId, std::unique_ptr<GraphEdge>>;

    class Iterator {
      public:
        explicit Iterator(Map::const_iterator it) : it_(it) {}
        Element* operator*() const { return static_cast<Element*>(it_->second.get()); }
        Iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return it_ == other.it_; }

      private:
        Map::const_iterator it_;
    };

    explicit EdgeRange(const Map& map) : map_(&map) {}
    Iterator begin() const { return Iterator(map_->begin()); }
    Iterator end() const { return Iterator(map_->end()); }

  private:
    const Map* map_;
};

// A graph owns its nodes and edges. Ids are issued per kind: the smallest freed id first,
// otherwise one more than the last id issued. Node order is ascending node id, edge order
// ascending edge id.
class Graph {
  public:
    explicit Graph(bool directed = true) : directed_(directed) {}
    virtual ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    GraphNode* findNode(ElementId id) const;
    GraphEdge* findEdge(ElementId id) const;

    // Takes ownership; fails (destroying the node) when its directed flag differs from the
    // graph's.
    bool addNode(std::unique_ptr<GraphNode> node);
    // Takes ownership in every case: on failure the edge is destroyed. Fails on an equal edge
    // (same ends; either orientation for undirected graphs) or a directed flag that differs.
    // The ends must be set before the call.
    bool addEdge(std::unique_ptr<GraphEdge> edge);
    // Destroys the edge (detaching it from both ends) and frees its id.
    bool deleteEdge(GraphEdge* edge);
    // Deletes the node's out-edges, then its in-edges, then the node; frees its id.
    bool deleteNode(GraphNode* node);
    // Destroys every edge and forgets the freed edge ids; the edge counter stays.
    void deleteAllEdges();
    // Turns from->to into to->from in place. Fails when the current to-node is a root node.
    // Cycles are not tested here. A refused re-attach can leave the edge detached.
    bool reverseEdge(GraphEdge* edge);
    void setDirected(bool directed);

    bool directed() const { return directed_; }
    std::size_t nodeCount() const { return nodeCount_; }
    std::size_t edgeCount() const { return edges_.size(); }
    ElementId lastNodeId() const { return lastNodeId_; }
    ElementId lastEdgeId() const { return lastEdgeId_; }
    // The smallest freed node id, or 0 when none is free.
    ElementId smallestFreeNodeId() const;
    std::size_t freeNodeIdCount() const { return freeNodeIds_.size(); }

    SlotRange<GraphNode, GraphNode> nodes() const {
        return SlotRange<GraphNode, GraphNode>(nodes_);
    }
    EdgeRange<GraphEdge> edges() const { return EdgeRange<GraphEdge>(edges_); }

  protected:
    // Copies the id counters, the free id heaps and the kind of another graph.
    void copyIdState(const Graph& source);
    // Inserts an element under a given id, without touching counters or heaps (copies).
    void insertNodeWithId(std::unique_ptr<GraphNode> node, ElementId id);
    void insertEdgeWithId(std::unique_ptr<GraphEdge> edge, ElementId id);
    // Gives a node the smallest free id when that is smaller than its own, freeing the old one.
    // Returns the old id, or 0 when nothing changed.
    ElementId takeSmallerFreeId(GraphNode* node);
    // Sets an edge's ends, and a node's edge lists, as they are: copies rebuild lists in their
    // source's order this way.
    static void setEdgeEnds(GraphEdge& edge, GraphNode* from, GraphNode* to);
    static void setEdgeLists(GraphNode* node, std::vector<GraphEdge*> out,
                             std::vector<GraphEdge*> in);

    const std::vector<std::unique_ptr<GraphNode>>& nodeSlots() const { return nodes_; }
    const std::map<ElementId, std::unique_ptr<GraphEdge>>& edgeMap() const { return edges_; }

  private:
    ElementId issueNodeId();
    ElementId issueEdgeId();
    bool hasEqualEdge(const GraphEdge& edge) const;

    ElementId lastNodeId_ = 0;
    ElementId lastEdgeId_ = 0;
    std::vector<ElementId> freeNodeIds_;  // min-heap
    std::vector<ElementId> freeEdgeIds_;  // min-heap
    bool directed_;
    std::vector<std::unique_ptr<GraphNode>> nodes_;  // by id; slot 0 is never used
    std::size_t nodeCount_ = 0;
    std::map<ElementId, std::unique_ptr<GraphEdge>> edges_;
};

}  // namespace quillmap
