/*
 * Converts between bytes and lowercase hex text, and copies text into bytes, for building test
 * inputs and checking outputs.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cindrel::vault::test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  const auto nibble = [](char c) -> std::uint8_t {
    // Setting bit 0x20 lowercases letters, so 'A' and 'a' both give 10.
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  std::vector<std::uint8_t> out;
  // Reads two characters per byte; an odd last character is dropped, so "abc" gives just 0xab.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

template <class Bytes>
std::string to_hex(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    // The cast keeps signed char input in 0..255 before indexing; 0x3f becomes "3f".
    out += kHex[static_cast<std::uint8_t>(b) >> 4];
    out += kHex[static_cast<std::uint8_t>(b) & 0xf];
  }
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace cindrel::vault::test
