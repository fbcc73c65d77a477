#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmap {

// Walks the cells of two tables together by stride arithmetic (an odometer): every combination
// of the dimensions' values, first dimension fastest, yields one index into table A and one
// into table B. Dimensions whose strides continue each other in both tables are fused, so a
// walk over many small variables becomes a few long runs that the compiler can vectorise.
// A plan is built once per pair of layouts and may be replayed for every case.
class CellWalk {
  public:
    struct Dimension {
        std::uint64_t count;
        std::uint64_t strideA;
        std::uint64_t strideB;
    };

    // Dimensions are added fastest first. A count of 0 makes the walk empty.
    void addDimension(std::uint64_t count, std::uint64_t strideA, std::uint64_t strideB);
    void addOffset(std::uint64_t offsetA, std::uint64_t offsetB);
    // No cell pair at all (an evidence mismatch, say).
    void makeEmpty() { empty_ = true; }
    // Fuses dimensions; call once after the last addDimension.
    void finish();
    void clear();

    bool empty() const { return empty_; }
    std::uint64_t baseA() const { return baseA_; }
    std::uint64_t baseB() const { return baseB_; }
    std::span<const Dimension> dimensions() const { return {dimensions_.data(), count_}; }

    // Calls run(a, b, count, strideA, strideB) for each innermost run: the cells
    // a + i * strideA and b + i * strideB for i in [0, count).
    template <typename Run>
    void forEachRun(Run&& run) const;

  private:
    // Each dimension has a count of at least 2 and a table has at most 2^32 cells, so a walk
    // driven by one table has at most 32 dimensions: a fixed array keeps walks allocation-free.
    static constexpr std::size_t kMaxDimensions = 64;
    std::array<Dimension, kMaxDimensions> dimensions_{};
    std::size_t count_ = 0;
    std::uint64_t baseA_ = 0;
    std::uint64_t baseB_ = 0;
    bool empty_ = false;
};

template <typename Run>
void CellWalk::forEachRun(Run&& run) const {
    if (empty_) {
        return;
    }
    const std::size_t n = count_;
    if (n == 0) {
        run(baseA_, baseB_, std::uint64_t{1}, std::uint64_t{0}, std::uint64_t{0});
        return;
    }
    const Dimension inner = dimensions_[0];
    if (n == 1) {
        run(baseA_, baseB_, inner.count, inner.strideA, inner.strideB);
        return;
    }
    // Dimensions of count 1 are dropped, so a table of at most 2^32 cells has at most 32.
    std::array<std::uint64_t, 64> counters{};
    std::uint64_t a = baseA_;
    std::uint64_t b = baseB_;
    for (;;) {
        run(a, b, inner.count, inner.strideA, inner.strideB);
        std::size_t d = 1;
        for (; d < n; ++d) {
            const Dimension& dim = dimensions_[d];
            if (++counters[d] < dim.count) {
                a += dim.strideA;
                b += dim.strideB;
                break;
            }
            counters[d] = 0;
            a -= dim.strideA * (dim.count - 1);
            b -= dim.strideB * (dim.count - 1);
        }
        if (d == n) {
            return;
        }
    }
}

// dst[a + i*sa] op= src[b + i*sb] over every run of a walk whose A side is dst and B side src.
// The common stride patterns get loops of their own so that they vectorise.
template <typename Op>
void applyWalk(const CellWalk& walk, double* dst, const double* src, Op op) {
    walk.forEachRun([&](std::uint64_t a, std::uint64_t b, std::uint64_t count, std::uint64_t sa,
                        std::uint64_t sb) {
        double* d = dst + a;
        const double* s = src + b;
        if (sa == 1 && sb == 0) {
            const double value = *s;
            for (std::uint64_t i = 0; i < count; ++i) {
                op(d[i], value);
            }
        } else if (sa == 1 && sb == 1) {
            for (std::uint64_t i = 0; i < count; ++i) {
                op(d[i], s[i]);
            }
        } else if (sa == 0) {
            double& target = *d;
            for (std::uint64_t i = 0; i < count; ++i) {
                op(target, s[i * sb]);
            }
        } else {
            for (std::uint64_t i = 0; i < count; ++i) {
                op(d[i * sa], s[i * sb]);
            }
        }
    });
}

}  // namespace quillmap
