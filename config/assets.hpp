#pragma once
// The page, compiled in: each file of the page build as one Brotli stream, keyed by its URL path.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace cindrel::config {

struct EmbeddedAsset {
  std::string_view key;  // URL path with a leading "/"
  std::span<const std::uint8_t> compressed;
};

class AssetTable {
 public:
  AssetTable(std::span<const EmbeddedAsset> entries, std::span<const std::string_view> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // The plain bytes of key, decompressed afresh for every call; nullopt when the key is absent or its
  // stored bytes do not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  std::span<const EmbeddedAsset> entries() const { return entries_; }
  // "'sha256-<base64>'" of each script's plain bytes, in key order; kept for a content-security policy,
  // which this application does not set.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

 private:
  std::span<const EmbeddedAsset> entries_;
  std::span<const std::string_view> script_hashes_;
};

// The table generated from the page build (a view of constant data; nothing is copied).
AssetTable embedded_assets();

// Decompresses one complete Brotli stream; nullopt when the bytes are not one.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace cindrel::config
