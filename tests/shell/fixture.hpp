#pragma once
// A small asset table made in the test, compressed the way the build step does it.
#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "config/assets.hpp"

namespace cindrel::test_support {

inline std::vector<std::uint8_t> brotli(const std::string& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

class FixtureTable {
 public:
  // Adds key with plain bytes stored compressed; raw adds bytes stored as given.
  FixtureTable& add(std::string key, const std::string& plain) { return raw(std::move(key), brotli(plain)); }
  FixtureTable& raw(std::string key, std::vector<std::uint8_t> stored) {
    keys_.push_back(std::move(key));
    data_.push_back(std::move(stored));
    entries_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], data_[i]});
    return *this;
  }
  config::AssetTable table() const { return config::AssetTable(entries_, {}); }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> data_;
  std::vector<config::EmbeddedAsset> entries_;
};

}  // namespace cindrel::test_support
