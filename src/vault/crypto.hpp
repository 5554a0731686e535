#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vault/result.hpp"

namespace cindrel::vault {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kSaltSize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::uint32_t kIterations = 310000;

// The AES-256 key: one holder at a time, zeroed on release or replacement.
class VaultKey {
 public:
  VaultKey();  // all zero
  explicit VaultKey(const std::array<std::uint8_t, kKeySize>& bytes);
  VaultKey(VaultKey&& other) noexcept;
  VaultKey& operator=(VaultKey&& other) noexcept;
  VaultKey(const VaultKey&) = delete;
  VaultKey& operator=(const VaultKey&) = delete;
  ~VaultKey();

  const std::uint8_t* data() const { return bytes_.data(); }
  std::span<const std::uint8_t, kKeySize> bytes() const { return bytes_; }
  void wipe();

 private:
  std::array<std::uint8_t, kKeySize> bytes_{};
};

// Test hook: called with the address of a key's bytes just before they are wiped by the destructor or a
// replacement, after zeroing. Null in production.
using KeyWipeObserver = void (*)(const std::uint8_t* bytes, std::size_t size);
void set_key_wipe_observer(KeyWipeObserver observer);

// Fills the buffer from the operating system's random source; ends the process if the source fails, so no
// nonce, salt or password is ever made from anything else.
void random_bytes(std::span<std::uint8_t> out);

// PBKDF2-HMAC-SHA-256, 310,000 iterations, 32-byte output.
VaultKey derive_key(std::string_view password, std::span<const std::uint8_t> salt);
// Same, with a chosen iteration count and output length (for known-answer tests and benchmarks).
void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);

// AES-256-GCM with empty associated data. seal returns ciphertext followed by the tag.
Result<std::vector<std::uint8_t>> gcm_seal(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> plaintext);
// opens ciphertext||tag; any failure (tag mismatch, too short) is "解密失败：密码错误".
Result<std::vector<std::uint8_t>> gcm_open(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> sealed);

// The same two with associated data; the vault file uses none, the published GCM test vectors do.
Result<std::vector<std::uint8_t>> gcm_seal(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext);
Result<std::vector<std::uint8_t>> gcm_open(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed);

}  // namespace cindrel::vault
