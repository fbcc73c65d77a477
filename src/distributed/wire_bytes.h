#pragma once

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmap::wire {

// A message from another process that does not decode: too short, a count larger than the
// bytes that remain, or a field out of range.
class MalformedMessage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Appends fixed-width little-endian fields.
class ByteWriter {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) { little(value, 2); }
    void u32(std::uint32_t value) { little(value, 4); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void u64(std::uint64_t value) { little(value, 8); }
    void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
    // A length that must fit 32 bits (every count of a message does).
    void count(std::size_t value) {
        if (value > UINT32_MAX) {
            throw std::length_error("a message count does not fit 32 bits");
        }
        u32(static_cast<std::uint32_t>(value));
    }
    void text(std::string_view value) {
        count(value.size());
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    void little(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

// Reads what ByteWriter wrote; every read checks the bytes that remain and throws
// MalformedMessage when they do not suffice.
class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<std::uint8_t>& bytes)
        : ByteReader(bytes.data(), bytes.size()) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64() { return little(8); }
    double f64() { return std::bit_cast<double>(u64()); }
    bool flag() {
        const std::uint8_t value = u8();
        if (value > 1) {
            throw MalformedMessage("a flag is neither 0 nor 1");
        }
        return value == 1;
    }
    // A count of items of at least itemBytes each, checked against the bytes that remain, so
    // that no count makes the reader allocate more than the message holds.
    std::size_t count(std::size_t itemBytes) {
        const std::uint32_t value = u32();
        if (itemBytes != 0 && value > remaining() / itemBytes) {
            throw MalformedMessage("a count exceeds the bytes of the message");
        }
        return value;
    }
    std::string text() {
        const std::size_t length = count(1);
        std::string value(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return value;
    }

    std::size_t remaining() const { return size_ - position_; }
    void expectEnd() const {
        if (remaining() != 0) {
            throw MalformedMessage("bytes follow the end of the message");
        }
    }

  private:
    std::uint64_t little(std::size_t width) {
        if (remaining() < width) {
            throw MalformedMessage("the message ends inside a field");
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(data_[position_ + i]) << (8 * i);
        }
        position_ += width;
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace quillmap::wire
