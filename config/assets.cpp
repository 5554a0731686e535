/*
 * Decompresses embedded page files on demand: AssetTable::get scans its entries for an exact key
 * match and hands the stored bytes to brotli_decompress, which feeds them through a Brotli decoder
 * in 16 KiB chunks and accepts only input that is exactly one complete stream.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace cindrel::config {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> dec(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  // A null decoder means the instance could not be created, which is reported as nullopt like any
  // other failure.
  if (!dec) return std::nullopt;
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  std::uint8_t chunk[16384];
  for (;;) {
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is appended before the result is checked, because a NEEDS_MORE_OUTPUT return leaves a
    // full chunk that must be kept.
    out.insert(out.end(), chunk, next_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing bytes after the stream mean this is not one complete stream.
      if (avail_in != 0) return std::nullopt;
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // error, or input ended before the stream did
  }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  for (const EmbeddedAsset& e : entries_) {
    // The first entry with an equal key wins, and each call decompresses again.
    if (e.key == key) return brotli_decompress(e.compressed);
  }
  return std::nullopt;
}

}  // namespace cindrel::config
