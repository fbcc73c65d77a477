#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap {

// The failure text of a data value that maps to no state.
inline constexpr const char* kNotDiscretizable = "data entry can not be discritized";

// Maps a data value text to a state index.
class Discretizer {
  public:
    virtual ~Discretizer() = default;
    virtual std::unique_ptr<Discretizer> clone() const = 0;
    // The state index of the value, or nothing when it maps to no state.
    virtual std::optional<std::uint32_t> stateOf(std::string_view value) const = 0;
};

// Numeric types: the limits cut the number line; a value equal to a limit falls into the
// upper state (with limits -1,1: -1.5 down, -1 and 0.99 constant, 1 up).
class IntervalDiscretizer : public Discretizer {
  public:
    IntervalDiscretizer(std::vector<double> limits, std::vector<std::uint32_t> stateIndices)
        : limits_(std::move(limits)), stateIndices_(std::move(stateIndices)) {}
    std::unique_ptr<Discretizer> clone() const override;
    std::optional<std::uint32_t> stateOf(std::string_view value) const override;

    const std::vector<double>& limits() const { return limits_; }

  private:
    std::vector<double> limits_;
    std::vector<std::uint32_t> stateIndices_;  // one more than the limits
};

// The string type: the value must equal a state name byte for byte.
class StateNameDiscretizer : public Discretizer {
  public:
    explicit StateNameDiscretizer(std::vector<std::string> stateNames)
        : stateNames_(std::move(stateNames)) {}
    std::unique_ptr<Discretizer> clone() const override;
    std::optional<std::uint32_t> stateOf(std::string_view value) const override;

  private:
    std::vector<std::string> stateNames_;
};

}  // namespace quillmap
