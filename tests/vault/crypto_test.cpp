/*
 * Checks the vault's crypto layer: PBKDF2-HMAC-SHA256 key derivation, AES-256-GCM sealing and
 * opening, and the wiping of VaultKey holders. PBKDF2 is tested against fixed digests, against
 * OpenSSL's own routine across block boundaries, and on raw password bytes. GCM is tested against
 * fixed vectors, then against tampering and short input. A wipe observer installed with
 * set_key_wipe_observer counts each wipe and checks that the key bytes are all zero when it runs;
 * tests must reset it to nullptr afterwards.
 */
#include "vault/crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <set>

#include "test_util.hpp"

namespace cindrel::vault {
namespace {

using test::bytes_of;
using test::from_hex;
using test::to_hex;

// Derives len bytes with pbkdf2_hmac_sha256, which fills the caller's buffer, and returns them as
// lowercase hex so results compare as plain strings.
std::string pbkdf2_hex(std::string_view password, std::string_view salt, std::uint32_t iterations, std::size_t len) {
  std::vector<std::uint8_t> out(len);
  const auto s = bytes_of(salt);
  pbkdf2_hmac_sha256(password, s, iterations, out);
  return to_hex(out);
}

TEST(Pbkdf2, KnownAnswers) {
  EXPECT_EQ(pbkdf2_hex("password", "salt", 1, 32),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(pbkdf2_hex("password", "salt", 4096, 32),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // The production path: derive_key fixes 310,000 iterations and 32 bytes.
  const auto salt = bytes_of("salt");
  EXPECT_EQ(to_hex(derive_key("password", salt).bytes()),
            "66fb3eadeac9a027142642b593359613d587ca1be360b8b53d84eda5c784574e");
}

// HMAC hashes any key longer than the 64-byte SHA-256 block before use, so a 100-byte password and
// its 32-byte digest must derive the same key.
TEST(Pbkdf2, PasswordLongerThanABlockEqualsItsDigest) {
  const std::string password(100, 'p');
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
  const std::string_view digest_text(reinterpret_cast<const char*>(digest), sizeof digest);
  const auto salt = from_hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  EXPECT_EQ(to_hex(derive_key(password, salt).bytes()), to_hex(derive_key(digest_text, salt).bytes()));
}

// Against OpenSSL's own implementation around every boundary of the key block, the salt and the output
// blocks, where a hand-prepared padding block would go wrong first.
TEST(Pbkdf2, AgreesWithOpenSslAcrossLengths) {
  // 55 and 56 are where SHA-256 padding spills into a second block, and 64/65 are where an HMAC
  // key starts being hashed; salt 51/52 puts salt plus the 4-byte block counter at 55/56 bytes.
  for (std::size_t pw_len : {0, 1, 31, 32, 55, 56, 63, 64, 65, 119, 200}) {
    for (std::size_t salt_len : {0, 1, 32, 51, 52, 55, 56, 64, 100}) {
      // Output lengths 31, 32 and 33 cover one full and one partial 32-byte block; 64 and 80 need
      // two and three blocks.
      for (std::size_t out_len : {1, 31, 32, 33, 64, 80}) {
        for (std::uint32_t iterations : {1u, 2u, 3u}) {
          std::string password(pw_len, '\0');
          for (std::size_t i = 0; i < pw_len; ++i) password[i] = static_cast<char>(i * 7 + 1);
          std::vector<std::uint8_t> salt(salt_len);
          for (std::size_t i = 0; i < salt_len; ++i) salt[i] = static_cast<std::uint8_t>(i * 13 + 5);
          std::vector<std::uint8_t> ours(out_len), theirs(out_len);
          pbkdf2_hmac_sha256(password, salt, iterations, ours);
          // OpenSSL takes lengths and the iteration count as int and returns 1 on success.
          ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(pw_len), salt.data(),
                                      static_cast<int>(salt_len), static_cast<int>(iterations), EVP_sha256(),
                                      static_cast<int>(out_len), theirs.data()),
                    1);
          ASSERT_EQ(to_hex(ours), to_hex(theirs))
              << "password " << pw_len << " salt " << salt_len << " out " << out_len << " c " << iterations;
        }
      }
    }
  }
}

TEST(Pbkdf2, PasswordIsTakenAsItsExactBytes) {
  // No Unicode normalisation or trimming happens, so six different byte strings must give six
  // distinct keys and the set must keep all of them.
  const std::set<std::string> keys = {
      pbkdf2_hex("caf\xc3\xa9", "s", 2, 32),    // precomposed é
      pbkdf2_hex("cafe\xcc\x81", "s", 2, 32),   // e + combining acute
      pbkdf2_hex("secret", "s", 2, 32),
      pbkdf2_hex(" secret", "s", 2, 32),
      pbkdf2_hex("secret ", "s", 2, 32),
      pbkdf2_hex("", "s", 2, 32),
  };
  EXPECT_EQ(keys.size(), 6u);
}

// Every field is hex text; an empty string stands for no bytes.
struct GcmCase {
  const char* name;
  const char* key;
  const char* nonce;
  const char* aad;
  const char* plain;
  const char* cipher;
  const char* tag;
};

// McGrew and Viega, "The Galois/Counter Mode of Operation", test cases 13, 14 and 16 (AES-256).
const GcmCase kGcmCases[] = {
    {"case13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
     "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
     "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
     "657ba637b39",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba"
     "7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(Gcm, PublishedVectors) {
  for (const auto& c : kGcmCases) {
    SCOPED_TRACE(c.name);
    const auto key = from_hex(c.key);
    const auto nonce = from_hex(c.nonce);
    const auto aad = from_hex(c.aad);
    const auto plain = from_hex(c.plain);
    // The fixed-extent spans take exactly kKeySize and kNonceSize bytes from the decoded vectors.
    const std::span<const std::uint8_t, kKeySize> k(key.data(), kKeySize);
    const std::span<const std::uint8_t, kNonceSize> n(nonce.data(), kNonceSize);

    auto sealed = gcm_seal(k, n, aad, plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    // The sealed buffer is the ciphertext immediately followed by the 16-byte tag.
    EXPECT_EQ(to_hex(sealed.value()), std::string(c.cipher) + c.tag);

    auto opened = gcm_open(k, n, aad, sealed.value());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened.value(), plain);

    // The associated data is covered by the tag.
    if (!aad.empty()) {
      auto other_aad = aad;
      // Flipping one bit of the associated data must make the tag check fail even though the
      // ciphertext is unchanged.
      other_aad[0] ^= 1;
      EXPECT_FALSE(gcm_open(k, n, other_aad, sealed.value()).ok());
    }
  }
  // Without associated data the short form is the same cipher.
  const auto zero_key = from_hex(kGcmCases[1].key);
  const auto zero_nonce = from_hex(kGcmCases[1].nonce);
  // The three-argument gcm_seal is checked to equal sealing with empty associated data.
  auto sealed = gcm_seal(std::span<const std::uint8_t, kKeySize>(zero_key.data(), kKeySize),
                         std::span<const std::uint8_t, kNonceSize>(zero_nonce.data(), kNonceSize),
                         from_hex(kGcmCases[1].plain));
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(to_hex(sealed.value()), std::string(kGcmCases[1].cipher) + kGcmCases[1].tag);
}

TEST(Gcm, OpenRefusesEveryChangedByteAndShortInput) {
  std::array<std::uint8_t, kKeySize> key{};
  std::array<std::uint8_t, kNonceSize> nonce{};
  key[0] = 7;
  nonce[3] = 9;
  const auto plain = bytes_of("{\"entries\":[],\"next_id\":1}");
  auto sealed = gcm_seal(key, nonce, plain);
  ASSERT_TRUE(sealed.ok());
  // Each byte of ciphertext and tag is flipped in turn; every variant must be refused with the
  // same fixed message.
  for (std::size_t i = 0; i < sealed.value().size(); ++i) {
    auto changed = sealed.value();
    changed[i] ^= 0x01;
    auto opened = gcm_open(key, nonce, changed);
    ASSERT_FALSE(opened.ok()) << "byte " << i;
    EXPECT_EQ(opened.error(), "解密失败：密码错误");
  }
  // Lengths 0, 1 and 15 are all shorter than the 16-byte tag, and they must get the same message
  // as a wrong password.
  for (std::size_t len : {0, 1, 15}) {
    auto opened = gcm_open(key, nonce, std::span(sealed.value()).first(len));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "解密失败：密码错误");
  }
  auto other_key = key;
  // Changing only the top bit of the last key byte must already be enough to break authentication.
  other_key[31] ^= 0x80;
  EXPECT_FALSE(gcm_open(other_key, nonce, sealed.value()).ok());
}

// Records what every wiped key looked like when the observer ran.
struct WipeLog {
  // The counters are static and shared, so each test resets them after installing the observer.
  static inline int calls = 0;
  static inline int dirty = 0;
  static void observe(const std::uint8_t* bytes, std::size_t size) {
    ++calls;
    // The observer runs after a wipe, so any non-zero byte or an unexpected size counts as a dirty
    // wipe.
    if (size != kKeySize || std::any_of(bytes, bytes + size, [](std::uint8_t b) { return b != 0; })) ++dirty;
  }
};

TEST(VaultKeyTest, WipedOnReleaseAndReplacement) {
  std::array<std::uint8_t, kKeySize> raw;
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i + 1);
  set_key_wipe_observer(&WipeLog::observe);
  WipeLog::calls = WipeLog::dirty = 0;
  {
    VaultKey a(raw);
    EXPECT_EQ(a.bytes()[0], 1);
    // Moving out of a holder wipes the source at once, which gives the first observer call.
    VaultKey b(std::move(a));  // the moved-from holder is emptied at once
    EXPECT_EQ(WipeLog::calls, 1);
    EXPECT_TRUE(std::all_of(a.bytes().begin(), a.bytes().end(), [](std::uint8_t x) { return x == 0; }));
    EXPECT_EQ(to_hex(b.bytes()), to_hex(raw));

    auto other = raw;
    other[0] = 0xff;
    VaultKey c(other);
    const int before = WipeLog::calls;
    c = std::move(b);  // c's old key is replaced, b is emptied
    // The move assignment wipes twice: once for c's previous key and once for the emptied b.
    EXPECT_EQ(WipeLog::calls, before + 2);
    EXPECT_EQ(to_hex(c.bytes()), to_hex(raw));
  }
  // The total is 1 from the move construction, 2 from the move assignment and 3 from releasing a,
  // b and c; moved-from holders are wiped again when released.
  EXPECT_EQ(WipeLog::calls, 3 + 3);  // and the three holders released
  EXPECT_EQ(WipeLog::dirty, 0);
  set_key_wipe_observer(nullptr);
}

TEST(VaultKeyTest, DerivedKeyIsWipedWhenReleased) {
  set_key_wipe_observer(&WipeLog::observe);
  WipeLog::calls = WipeLog::dirty = 0;
  { VaultKey key = derive_key("password", bytes_of("salt")); }
  // Only a lower bound is asserted, because derive_key is free to wipe intermediate holders as
  // well as the returned key.
  EXPECT_GE(WipeLog::calls, 1);
  EXPECT_EQ(WipeLog::dirty, 0);
  set_key_wipe_observer(nullptr);
}

}  // namespace
}  // namespace cindrel::vault
