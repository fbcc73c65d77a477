// The stride walks of multiply, marginalise, restrict and addInto against a brute-force
// reference that decodes every cell, over random variable sets, orders and evidence.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tables/potential.h"

namespace quillmap {
namespace {

// Checks the table operations against slow references that decode a cell of one table into an
// assignment and encode it in another. One generator per seed draws state counts, variable
// subsets, orders, evidence and cell values in turn, so a reported seed can be replayed with the
// same standard library, while adding or moving a draw changes what follows it. The tests build
// the tables, fill them, and compare the operation's result with the reference cell by cell.
struct RandomTables {
    explicit RandomTables(unsigned seed) : rng(seed) {
        for (VariableId id = 1; id <= 7; ++id) {
            // One-state variables are included on purpose as the smallest size. Seven variables of
            // at most 4 states give at most 4^7 = 16384 cells, few enough to visit one by one.
            universe.push_back({id, std::uniform_int_distribution<std::uint32_t>(1, 4)(rng)});
        }
    }

    // A random subset of the universe (or of a given pool) in random order.
    std::vector<Variable> subset(const std::vector<Variable>& pool, std::size_t minimum) {
        std::vector<Variable> chosen = pool;
        // Shuffling before the cut makes both the choice and the order random, so two tables over
        // the same variables usually have different strides.
        std::shuffle(chosen.begin(), chosen.end(), rng);
        // The minimum must not exceed the pool's size, or the distribution's range is invalid. A
        // minimum of 0 also allows a table over no variables.
        const std::size_t size =
            std::uniform_int_distribution<std::size_t>(minimum, chosen.size())(rng);
        chosen.resize(size);
        return chosen;
    }

    Assignment evidenceOver(const std::vector<Variable>& vars) {
        Assignment evidence;
        for (const Variable& v : vars) {
            if (std::bernoulli_distribution(0.3)(rng)) {
                evidence.set(
                    v.id, std::uniform_int_distribution<std::uint32_t>(0, v.stateCount - 1)(rng));
            }
        }
        return evidence;
    }

    // Values stay at 0.1 or above, so a zero in a result cannot be mistaken for a filled cell.
    void fill(Potential& table) {
        for (double& v : table.values()) {
            v = std::uniform_real_distribution<double>(0.1, 2.0)(rng);
        }
    }

    std::mt19937 rng;
    std::vector<Variable> universe;
};

TEST(TableAlgebra, MultiplyMatchesCellByCellReference) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        RandomTables r(seed);
        const std::vector<Variable> targetVars = r.subset(r.universe, 1);
        const std::vector<Variable> factorVars = r.subset(targetVars, 0);
        const Assignment evidence = r.evidenceOver(targetVars);
        Potential target;
        Potential factor;
        ASSERT_TRUE(target.build(targetVars, evidence));
        Assignment factorEvidence;
        // The factor observes the same states as the target for the variables they share. Each
        // target cell then has a matching factor cell, and the unchecked cast of the encoded index
        // below relies on that.
        for (const Variable& v : factorVars) {
            if (evidence.contains(v.id)) {
                factorEvidence.set(v.id, static_cast<std::uint32_t>(evidence.get(v.id)));
            }
        }
        ASSERT_TRUE(factor.build(factorVars, factorEvidence));
        r.fill(target);
        r.fill(factor);
        // The copy must be taken before multiplyInto, which changes its argument in place.
        Potential expected = target;
        Assignment cell;
        for (std::uint64_t t = 0; t < expected.cellCount(); ++t) {
            expected.decodeIndex(t, cell);
            expected[t] *= factor[static_cast<std::uint64_t>(factor.encodeAssignment(cell))];
        }
        ASSERT_TRUE(factor.multiplyInto(target)) << seed;
        for (std::uint64_t t = 0; t < target.cellCount(); ++t) {
            ASSERT_DOUBLE_EQ(target[t], expected[t]) << "seed " << seed << " cell " << t;
        }
    }
}

TEST(TableAlgebra, MarginaliseMatchesCellByCellReference) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        RandomTables r(seed);
        const std::vector<Variable> sourceVars = r.subset(r.universe, 1);
        const std::vector<Variable> targetVars = r.subset(sourceVars, 0);
        Potential source;
        Potential target;
        ASSERT_TRUE(source.build(sourceVars));
        // The target may observe some of its variables: only agreeing source cells count.
        const Assignment targetEvidence = r.evidenceOver(targetVars);
        ASSERT_TRUE(target.build(targetVars, targetEvidence));
        r.fill(source);
        std::vector<double> expected(target.cellCount(), 0.0);
        Assignment cell;
        for (std::uint64_t s = 0; s < source.cellCount(); ++s) {
            source.decodeIndex(s, cell);
            // A negative index means that the source cell contradicts the target's evidence. If
            // the target observes state 1 of a variable, source cells with state 0 add nothing.
            const std::int64_t t = target.encodeAssignment(cell);
            if (t >= 0) {
                expected[static_cast<std::size_t>(t)] += source[s];
            }
        }
        ASSERT_TRUE(source.marginaliseInto(target)) << seed;
        for (std::uint64_t t = 0; t < target.cellCount(); ++t) {
            // Sums of several cells may round differently when added in another order, hence a
            // tolerance here.
            ASSERT_NEAR(target[t], expected[t], 1e-12) << "seed " << seed;
        }
    }
}

TEST(TableAlgebra, RestrictThenAddIntoRebuildsTheObservedSlice) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        RandomTables r(seed);
        const std::vector<Variable> vars = r.subset(r.universe, 1);
        const Assignment evidence = r.evidenceOver(vars);
        Potential source;
        Potential restricted;
        ASSERT_TRUE(source.build(vars));
        ASSERT_TRUE(restricted.build(vars));
        r.fill(source);
        ASSERT_TRUE(restrict(source, evidence, restricted));
        // Each variable must end up either free or observed, with none lost or held twice.
        ASSERT_EQ(restricted.freeVars().size() + restricted.evidence().size(), vars.size());
        Assignment cell;
        for (std::uint64_t t = 0; t < restricted.cellCount(); ++t) {
            restricted.decodeIndex(t, cell);
            ASSERT_EQ(restricted[t],
                      source[static_cast<std::uint64_t>(source.encodeAssignment(cell))]);
        }
        // Scattering the slice back into a zeroed full table restores exactly those cells.
        Potential full;
        ASSERT_TRUE(full.build(vars));
        full.fillZeros();
        // The weight 2.0 shows that scaling is applied. Doubling is exact in binary floating
        // point, so the comparison below can demand equality.
        ASSERT_TRUE(restricted.addInto(full, 2.0));
        for (std::uint64_t s = 0; s < full.cellCount(); ++s) {
            full.decodeIndex(s, cell);
            bool agrees = true;
            for (VariableId id : evidence.ids()) {
                agrees = agrees && cell.get(id) == evidence.get(id);
            }
            ASSERT_EQ(full[s], agrees ? 2.0 * source[s] : 0.0) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace quillmap
