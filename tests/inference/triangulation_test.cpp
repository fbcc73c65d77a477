/*
 * Checks how a graph is cut into cliques and how those cliques are joined into a forest. Graphs
 * are drawn by hand or at random, eliminated under a limit on table cells, and the cliques that
 * come out are compared with known answers or with the properties a junction forest must have. The
 * forest cases then start from hand-written clique lists, so a failure there points to the joining
 * and not to the elimination. The last test covers the report for a clique whose table is too
 * large, including sizes beyond 64 bits.
 */
#include <gtest/gtest.h>

#include <random>

#include "inference/clique_forest.h"
#include "inference/oversized_clique.h"
#include "inference/triangulation.h"
#include "tables/variable.h"

namespace quillmap {
namespace {

using Cliques = std::vector<std::vector<std::size_t>>;

// Nodes are 0 to n-1, so a node that appears in no pair stays isolated. The pairs may be given in
// either direction: the cycles close with {3, 0} and {4, 0}.
UndirectedGraph graphOf(std::size_t n, const std::vector<std::pair<std::size_t, std::size_t>>& edges) {
    UndirectedGraph graph(n);
    for (const auto& [a, b] : edges) {
        graph.connect(a, b);
    }
    return graph;
}

// Takes a copy and orders only the outer list, so that a comparison does not depend on which
// clique was eliminated first. The nodes inside each clique keep their order, which must already
// be ascending to match.
Cliques sorted(Cliques cliques) {
    std::sort(cliques.begin(), cliques.end());
    return cliques;
}

TEST(MoralGraph, JoinsParentsOfACommonChild) {
    // 0 -> 2 <- 1, 2 -> 3: the parents 0 and 1 are married, nothing else is added.
    const UndirectedGraph graph = moralGraph({{}, {}, {0, 1}, {2}});
    // The argument of moralGraph holds the parents of node v at position v, so {0, 1} at position
    // 2 gives the two arcs into node 2.
    EXPECT_TRUE(graph.adjacent(0, 1));
    EXPECT_TRUE(graph.adjacent(0, 2));
    EXPECT_TRUE(graph.adjacent(1, 2));
    EXPECT_TRUE(graph.adjacent(2, 3));
    EXPECT_FALSE(graph.adjacent(0, 3));
    // Three arcs plus the one marriage 0 - 1.
    EXPECT_EQ(graph.edgeCount(), 4u);
}

TEST(Triangulation, CliquesAndFillEdgesOfSmallGraphs) {
    struct Case {
        const char* name;
        std::size_t nodes;
        std::vector<std::pair<std::size_t, std::size_t>> edges;
        // A cycle of n nodes needs n - 3 chords and falls into n - 2 triangles: 1 and 2 for the
        // cycle of 4, 2 and 3 for the cycle of 5. The other graphs are already chordal and must
        // gain no edge.
        std::size_t fillEdges;
        std::vector<std::size_t> cliqueSizes;  // ascending
    };
    const std::vector<Case> cases = {
        {"cycle of 4", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 1, {3, 3}},
        {"cycle of 5", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, 2, {3, 3, 3}},
        {"path", 4, {{0, 1}, {1, 2}, {2, 3}}, 0, {2, 2, 2}},
        {"tree", 6, {{0, 1}, {0, 2}, {0, 3}, {3, 4}, {3, 5}}, 0, {2, 2, 2, 2, 2}},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, 0, {3}},
        {"isolated nodes", 3, {}, 0, {1, 1, 1}},
        {"complete on 4", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 0, {4}},
    };
    for (const Case& c : cases) {
        // Equal state counts give no node an advantage by weight, and the largest clique here has
        // only 2^4 = 16 cells, so the limit plays no part.
        const std::vector<std::uint32_t> states(c.nodes, 2);
        const EliminationCliques result =
            eliminationCliques(graphOf(c.nodes, c.edges), states, kMaxAllocatedCells);
        EXPECT_EQ(result.fillEdges, c.fillEdges) << c.name;
        EXPECT_TRUE(result.oversized.empty()) << c.name;
        std::vector<std::size_t> sizes;
        for (const auto& clique : result.cliques) {
            sizes.push_back(clique.size());
            EXPECT_TRUE(std::is_sorted(clique.begin(), clique.end())) << c.name;
        }
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.cliqueSizes) << c.name;
    }
}

TEST(Triangulation, CycleOfFourIsSplitAlongTheLighterDiagonal) {
    // 0 - 1 - 2 - 3 - 0 with node 0 and 2 of ten states: eliminating 1 or 3 would make a clique
    // of 200 cells, eliminating 0 or 2 one of 40, and then the fill edge is 1 - 3.
    const std::vector<std::uint32_t> states{10, 2, 10, 2};
    // All four nodes have two neighbours and need one fill edge, so only the state counts can
    // decide. Eliminating 0 gives {0, 1, 3} with 10 * 2 * 2 = 40 cells and leaves {1, 2, 3}, also
    // 40.
    const EliminationCliques result = eliminationCliques(
        graphOf(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}), states, kMaxAllocatedCells);
    EXPECT_EQ(result.fillEdges, 1u);
    EXPECT_EQ(sorted(result.cliques), (Cliques{{0, 1, 3}, {1, 2, 3}}));
}

TEST(Triangulation, RefusesACliqueOverTheCellLimit) {
    // A complete graph on 5 nodes of 3 states: 243 cells, over a limit of 200; the lone node
    // beside it still fits and is eliminated first.
    UndirectedGraph graph(6);
    for (std::size_t a = 0; a < 5; ++a) {
        for (std::size_t b = a + 1; b < 5; ++b) {
            graph.connect(a, b);
        }
    }
    const std::vector<std::uint32_t> states(6, 3);
    const EliminationCliques refused = eliminationCliques(graph, states, 200);
    // The refused clique is reported by its nodes, and the cliques finished before the refusal are
    // kept.
    EXPECT_EQ(refused.oversized, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(refused.cliques, (Cliques{{5}}));
    // The limit is inclusive: a clique of exactly 243 cells is accepted.
    EXPECT_TRUE(eliminationCliques(graph, states, 243).oversized.empty());
}

// On random graphs the cliques triangulate the graph: every edge lies in a clique, no clique
// lies in another, and the spanning forest has the running-intersection property.
TEST(Triangulation, RandomGraphsGiveJunctionForests) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        // Sizes run from 4 to 15 nodes. Since 12 is even, n has the parity of the seed, so the
        // sparse graphs have even sizes and the dense ones odd sizes.
        const std::size_t n = 4 + seed % 12;
        UndirectedGraph graph(n);
        std::bernoulli_distribution edge(seed % 2 == 0 ? 0.2 : 0.45);
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = a + 1; b < n; ++b) {
                if (edge(rng)) {
                    graph.connect(a, b);
                }
            }
        }
        std::vector<std::uint32_t> states(n);
        for (auto& s : states) {
            s = std::uniform_int_distribution<std::uint32_t>(2, 4)(rng);
        }
        const EliminationCliques result = eliminationCliques(graph, states, kMaxAllocatedCells);
        const Cliques& cliques = result.cliques;
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b : graph.neighbours(a)) {
                EXPECT_TRUE(std::any_of(cliques.begin(), cliques.end(), [&](const auto& c) {
                    // Binary search relies on each clique listing its nodes in ascending order, as
                    // the small graphs above check.
                    return std::binary_search(c.begin(), c.end(), a) &&
                           std::binary_search(c.begin(), c.end(), b);
                })) << "seed " << seed;
            }
        }
        for (std::size_t i = 0; i < cliques.size(); ++i) {
            for (std::size_t j = 0; j < cliques.size(); ++j) {
                // Two equal cliques would fail here too, since each includes the other; only the
                // comparison of a clique with itself is skipped.
                EXPECT_TRUE(i == j || !std::includes(cliques[i].begin(), cliques[i].end(),
                                                     cliques[j].begin(), cliques[j].end()))
                    << "seed " << seed;
            }
        }
        // Running intersection: the cliques holding a node form one connected subtree.
        const CliqueForest forest = spanningForest(cliques, n);
        for (std::size_t v = 0; v < n; ++v) {
            std::vector<std::size_t> holding;
            for (std::size_t c = 0; c < cliques.size(); ++c) {
                if (std::binary_search(cliques[c].begin(), cliques[c].end(), v)) {
                    // Clique indices are added in ascending order, which the binary searches on
                    // this list below need.
                    holding.push_back(c);
                }
            }
            std::size_t joined = 0;
            for (const auto& [i, j] : forest.edges) {
                joined += std::binary_search(holding.begin(), holding.end(), i) &&
                                  std::binary_search(holding.begin(), holding.end(), j)
                              ? 1
                              : 0;
            }
            // In a forest, k cliques are connected among themselves exactly when k - 1 forest
            // edges run between them. A node held by no clique fails as well, because 0 + 1 is not
            // 0, so isolated nodes must have their own clique.
            EXPECT_EQ(joined + 1, holding.size()) << "seed " << seed << " node " << v;
        }
    }
}

TEST(CliqueForest, OneTreePerConnectedPart) {
    const Cliques cliques{{0, 1}, {1, 2}, {3, 4}, {2, 5}, {6}};
    const CliqueForest forest = spanningForest(cliques, 7);
    EXPECT_EQ(forest.componentCount, 3u);
    // Components are numbered by the first clique that belongs to them. Clique 3 shares node 2
    // with clique 1 and so falls back into component 0, after clique 2 has opened component 1.
    EXPECT_EQ(forest.componentOf, (std::vector<std::size_t>{0, 0, 1, 0, 2}));
    // Five cliques in three trees leave 5 - 3 = 2 edges.
    ASSERT_EQ(forest.edges.size(), 2u);
    for (const auto& [i, j] : forest.edges) {
        EXPECT_EQ(forest.componentOf[i], forest.componentOf[j]);
    }
}

TEST(CliqueForest, PrefersTheLargestIntersections) {
    // The first two and the last two cliques share two nodes each, the first and the last
    // only one: that edge would close a cycle and is left out.
    const Cliques cliques{{0, 1, 2}, {1, 2, 3}, {1, 3, 4}};
    const CliqueForest forest = spanningForest(cliques, 5);
    // The lists are compared as they stand, so the order of the edges and the smaller index first
    // in each pair are part of the expectation.
    EXPECT_EQ(forest.edges, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}}));
}

TEST(CliqueForest, CliquesAroundAHubFormAPath) {
    const Cliques cliques{{0, 1}, {0, 2}, {0, 3}, {0, 4}};
    const CliqueForest forest = spanningForest(cliques, 5);
    // All six pairs share just node 0, so every spanning tree weighs the same, a star included.
    // The expected path pins down how ties are broken.
    EXPECT_EQ(forest.edges,
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(CliqueForest, FamiliesGoToTheFirstCliqueHoldingThem) {
    const Cliques cliques{{0, 1}, {1, 2, 3}, {0, 1, 3}};
    const auto homes = familyHomes(cliques, {{0}, {0, 1}, {1, 3}, {2, 3}}, 4);
    ASSERT_TRUE(homes);
    // {0} and {0, 1} also fit clique 2, and so does {1, 3}, but the lowest index wins.
    EXPECT_EQ(*homes, (std::vector<std::size_t>{0, 0, 1, 1}));
    // Node 2 is only in clique 1, which lacks node 0, so no clique can take the family and the
    // whole result is empty.
    EXPECT_FALSE(familyHomes(cliques, {{0, 2}}, 4));
}

TEST(OversizedClique, MessageGivesExactSizes) {
    struct Case {
        std::uint32_t states;
        std::size_t nodes;
        const char* message;
    };
    // A cell takes 8 bytes: 2^27 cells are 2^30 bytes, exactly 1024 MiB, while 3^17 cells come to
    // a little over 985 MiB, hence "more than". 3^100 and 10^20 do not fit in 64 bits and are
    // given as powers of ten rounded down, with the MiB exponent six below that of the cells.
    const std::vector<Case> cases = {
        {2, 27,
         "exact inference needs a table of 134217728 cells (1024 MiB) over 27 nodes, more than "
         "the limit of 2^26 cells"},
        {3, 17,
         "exact inference needs a table of 129140163 cells (more than 985 MiB) over 17 nodes, "
         "more than the limit of 2^26 cells"},
        {3, 100,
         "exact inference needs a table of at least 10^47 cells (more than 10^41 MiB) over 100 "
         "nodes, more than the limit of 2^26 cells"},
        {10, 20,
         "exact inference needs a table of at least 10^20 cells (more than 10^14 MiB) over 20 "
         "nodes, more than the limit of 2^26 cells"},
    };
    for (const Case& c : cases) {
        OversizedClique clique;
        for (std::size_t i = 0; i < c.nodes; ++i) {
            clique.nodes.push_back(static_cast<ElementId>(i + 1));
            clique.stateCounts.push_back(c.states);
        }
        EXPECT_EQ(clique.message(), c.message);
    }
    OversizedClique fits;
    // The cell count comes from the state counts alone; the node list stays empty here.
    fits.stateCounts = {3, 3, 3};
    EXPECT_EQ(fits.cells(), 27u);
    OversizedClique huge;
    huge.stateCounts.assign(100, 3);
    // 3^100 is about 5 * 10^47, so there is no count to return, and a wrapped product must not
    // pass for one.
    EXPECT_FALSE(huge.cells());
}

}  // namespace
}  // namespace quillmap
