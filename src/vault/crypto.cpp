#include "vault/crypto.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cindrel::vault {

namespace {

std::atomic<KeyWipeObserver> g_wipe_observer{nullptr};

constexpr const char* kOpenFailed = "解密失败：密码错误";
// NIST SP 800-38D: at most 2^39 - 256 bits of plaintext under one nonce.
constexpr std::uint64_t kGcmMaxBytes = (std::uint64_t{1} << 36) - 32;
// EVP takes int lengths; feed it in pieces well below that.
constexpr std::size_t kChunk = std::size_t{1} << 30;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

bool feed_aad(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad, bool encrypt) {
  for (std::size_t done = 0; done < aad.size();) {
    const int n = static_cast<int>(std::min(aad.size() - done, kChunk));
    int ignored = 0;
    const int rc = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &ignored, aad.data() + done, n)
                           : EVP_DecryptUpdate(ctx, nullptr, &ignored, aad.data() + done, n);
    if (rc != 1) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// ---- VaultKey ----

VaultKey::VaultKey() = default;

VaultKey::VaultKey(const std::array<std::uint8_t, kKeySize>& bytes) : bytes_(bytes) {}

VaultKey::VaultKey(VaultKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

VaultKey& VaultKey::operator=(VaultKey&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

VaultKey::~VaultKey() { wipe(); }

void VaultKey::wipe() {
  // OPENSSL_cleanse goes through a volatile function pointer, so the store is not optimised away.
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
  if (auto observer = g_wipe_observer.load(std::memory_order_acquire)) observer(bytes_.data(), bytes_.size());
}

void set_key_wipe_observer(KeyWipeObserver observer) { g_wipe_observer.store(observer, std::memory_order_release); }

// ---- random source ----

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const int n = static_cast<int>(std::min<std::size_t>(out.size() - done, INT_MAX));
    if (RAND_bytes(out.data() + done, n) != 1) {
      // Nothing derived from a failed source may reach a file: stop here.
      std::fputs("cindrel: the system's random source failed\n", stderr);
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

// ---- PBKDF2-HMAC-SHA-256 ----

// The low-level SHA-256 calls are deprecated in OpenSSL 3 but are the only public way to run the bare
// compression (with the CPU's SHA extensions) on a prepared block, which the derivation loop needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kDigest = 32;

inline void store_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

#if defined(__SSE2__)
inline __m128i bswap32x4(__m128i x) {
  x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
  x = _mm_shufflelo_epi16(x, 0xb1);
  return _mm_shufflehi_epi16(x, 0xb1);
}
#endif

// The digest in big-endian bytes. Two 16-byte stores rather than 32 byte stores, so that the compression's
// 16-byte loads of the block that follows are forwarded from them instead of waiting for the cache.
inline void state_to_bytes(const SHA256_CTX& ctx, std::uint8_t* out) {
#if defined(__SSE2__)
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.h));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.h + 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bswap32x4(lo));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), bswap32x4(hi));
#else
  for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, ctx.h[i]);
#endif
}

// A block holding a 32-byte message that follows one already hashed 64-byte block: the message, 0x80,
// zeros, and the total length (96 bytes = 768 bits) at the end.
inline void prepare_tail_block(std::uint8_t* block) {
  std::memset(block + kDigest, 0, kBlock - kDigest);
  block[kDigest] = 0x80;
  block[kBlock - 2] = 0x03;  // 768 = 0x0300
}

}  // namespace

void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
  std::uint8_t key_block[kBlock] = {};
  if (password.size() > kBlock) {
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key_block);
  } else if (!password.empty()) {
    std::memcpy(key_block, password.data(), password.size());
  }

  // Keyed inner and outer states, computed once.
  SHA256_CTX inner_key, outer_key;
  std::uint8_t pad[kBlock];
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key_block[i] ^ 0x36;
  SHA256_Init(&inner_key);
  SHA256_Update(&inner_key, pad, kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key_block[i] ^ 0x5c;
  SHA256_Init(&outer_key);
  SHA256_Update(&outer_key, pad, kBlock);

  std::uint8_t inner_block[kBlock];
  std::uint8_t outer_block[kBlock];
  prepare_tail_block(inner_block);
  prepare_tail_block(outer_block);
  std::uint8_t t[kDigest];
  SHA256_CTX ctx;

  std::uint32_t block_index = 0;
  for (std::size_t done = 0; done < out.size(); done += kDigest) {
    ++block_index;
    // U1 = HMAC(salt || INT(i)), through the ordinary padding since the salt has any length.
    std::uint8_t counter[4];
    store_be32(counter, block_index);
    ctx = inner_key;
    SHA256_Update(&ctx, salt.data(), salt.size());
    SHA256_Update(&ctx, counter, sizeof counter);
    SHA256_Final(outer_block, &ctx);
    ctx = outer_key;
    SHA256_Update(&ctx, outer_block, kDigest);
    SHA256_Final(inner_block, &ctx);
    std::memcpy(t, inner_block, kDigest);

    // Each further U: two compressions on prepared blocks, nothing allocated.
    for (std::uint32_t c = 1; c < iterations; ++c) {
      std::memcpy(ctx.h, inner_key.h, sizeof ctx.h);
      SHA256_Transform(&ctx, inner_block);
      state_to_bytes(ctx, outer_block);
      std::memcpy(ctx.h, outer_key.h, sizeof ctx.h);
      SHA256_Transform(&ctx, outer_block);
      state_to_bytes(ctx, inner_block);
      for (std::size_t i = 0; i < kDigest; ++i) t[i] ^= inner_block[i];
    }
    std::memcpy(out.data() + done, t, std::min(kDigest, out.size() - done));
  }

  // These are as good as the password; do not leave them on the stack.
  OPENSSL_cleanse(key_block, sizeof key_block);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(&inner_key, sizeof inner_key);
  OPENSSL_cleanse(&outer_key, sizeof outer_key);
  OPENSSL_cleanse(&ctx, sizeof ctx);
  OPENSSL_cleanse(inner_block, sizeof inner_block);
  OPENSSL_cleanse(outer_block, sizeof outer_block);
  OPENSSL_cleanse(t, sizeof t);
}

#pragma GCC diagnostic pop

VaultKey derive_key(std::string_view password, std::span<const std::uint8_t> salt) {
  std::array<std::uint8_t, kKeySize> bytes;
  pbkdf2_hmac_sha256(password, salt, kIterations, bytes);
  VaultKey key(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

// ---- AES-256-GCM ----

Result<std::vector<std::uint8_t>> gcm_seal(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext) {
  if (plaintext.size() > kGcmMaxBytes) return Failure{"aead error: plaintext too long for AES-256-GCM"};
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Failure{"aead error: cannot create the cipher"};
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      !feed_aad(ctx.get(), aad, true)) {
    return Failure{"aead error: cannot set up AES-256-GCM"};
  }
  std::vector<std::uint8_t> out(plaintext.size() + kTagSize);
  std::size_t done = 0;
  while (done < plaintext.size()) {
    const int n = static_cast<int>(std::min(plaintext.size() - done, kChunk));
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + done, &written, plaintext.data() + done, n) != 1 || written != n) {
      return Failure{"aead error: encryption failed"};
    }
    done += static_cast<std::size_t>(n);
  }
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + done, &tail) != 1 || tail != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out.data() + done) != 1) {
    return Failure{"aead error: encryption failed"};
  }
  return out;
}

Result<std::vector<std::uint8_t>> gcm_open(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kTagSize || sealed.size() - kTagSize > kGcmMaxBytes) return Failure{kOpenFailed};
  const std::size_t length = sealed.size() - kTagSize;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Failure{kOpenFailed};
  std::uint8_t tag[kTagSize];
  std::memcpy(tag, sealed.data() + length, kTagSize);
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1 ||
      !feed_aad(ctx.get(), aad, false)) {
    return Failure{kOpenFailed};
  }
  std::vector<std::uint8_t> plain(length);
  std::size_t done = 0;
  bool good = true;
  while (good && done < length) {
    const int n = static_cast<int>(std::min(length - done, kChunk));
    int written = 0;
    good = EVP_DecryptUpdate(ctx.get(), plain.data() + done, &written, sealed.data() + done, n) == 1 && written == n;
    done += static_cast<std::size_t>(n);
  }
  std::uint8_t none[kTagSize];
  int tail = 0;
  // The final call compares the tag (in constant time); until it agrees the buffer never leaves here.
  if (!good || EVP_DecryptFinal_ex(ctx.get(), none, &tail) != 1 || tail != 0) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return Failure{kOpenFailed};
  }
  return plain;
}

Result<std::vector<std::uint8_t>> gcm_seal(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> plaintext) {
  return gcm_seal(key, nonce, {}, plaintext);
}

Result<std::vector<std::uint8_t>> gcm_open(std::span<const std::uint8_t, kKeySize> key,
                                           std::span<const std::uint8_t, kNonceSize> nonce,
                                           std::span<const std::uint8_t> sealed) {
  return gcm_open(key, nonce, {}, sealed);
}

}  // namespace cindrel::vault
