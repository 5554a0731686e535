#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <set>
#include <string>

#include "config/assets.hpp"
#include "fixture.hpp"
#include "shell/serve.hpp"

using namespace cindrel;

namespace {

// Copies the bytes unchanged into a string, so a served body can be compared with the plain text
// that was added.
std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Each add stores brotli-compressed bytes, while raw stores bytes as given. Here raw holds bytes
// the table cannot decompress, so /broken.js behaves as a missing key.
test_support::FixtureTable site() {
  test_support::FixtureTable t;
  t.add("/index.html", "<div id=\"root\"></div>")
      .add("/assets/app-1a.js", "console.log(1)")
      .add("/assets/app-1a.css", "body{}")
      .add("/logo.svg", "<svg/>")
      .add("/about.html", "about")
      .add("/docs/index.html", "docs")
      .raw("/broken.js", {0x1b, 0xff, 0x00, 0x42});
  return t;
}

// Each case traces the fallbacks. The empty path and "index.html" without its slash land on
// /index.html, /about gains .html, /docs gains /index.html, and anything unmatched ends at the
// markup with text/html.
TEST(ServeAsset, PathsFallBackAsTheOriginPromises) {
  const auto fixture = site();
  const auto table = fixture.table();
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"index.html", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/app-1a.js", "/assets/app-1a.js", "text/javascript"},
      {"/assets/app-1a.css", "/assets/app-1a.css", "text/css"},
      {"/logo.svg", "/logo.svg", "image/svg+xml"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/no/such/page", "/index.html", "text/html"},
      {"/ASSETS/APP-1A.JS", "/index.html", "text/html"},  // keys are case-sensitive
      {"/broken.js", "/index.html", "text/html"},         // stored bytes that do not decompress count as absent
  };
  for (const Case& c : cases) {
    // key names the entry that answered, which can differ from the path asked for.
    auto served = shell::serve_asset(table, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
  // The body is the decompressed plain text, not the stored bytes.
  EXPECT_EQ(text(shell::serve_asset(table, "/about")->body), "about");
  EXPECT_EQ(text(shell::serve_asset(table, "/assets/app-1a.js")->body), "console.log(1)");
}

TEST(RequestPath, ReadsThePathOfTheOwnOriginAndDecodesOnlyWhatDecodes) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/", "/"},
      {"app://localhost", ""},
      {"app://localhost/assets/app-1a.js?v=2#top", "/assets/app-1a.js"},
      {"app://localhost/assets%2Fapp-1a.js", "/assets/app-1a.js"},
      {"app://localhost/%E5%AF%86", "/\xE5\xAF\x86"},
      // Escapes a URI parser refuses: kept as written, or decoded to bytes that name no file.
      {"app://localhost/%zz", "/%zz"},
      {"app://localhost/%4", "/%4"},
      {"app://localhost/%", "/%"},
      {"app://localhost/%ff", "/\xff"},
      {"app://localhost/a%00b", std::string("/a\0b", 4)},
      {"app://localhost.evil/", std::nullopt},
      {"app://other/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
  };
  // nullopt means the URI is not of the own origin: a longer host, another host or another scheme.
  for (const Case& c : cases) EXPECT_EQ(shell::request_path(c.uri), c.path) << c.uri;
}

// Decoded paths that name no entry, whether they hold raw high or NUL bytes or leftover escapes,
// still reach the final fallback and are served as /index.html.
TEST(ServeAsset, PathsThatDoNotDecodeFallBackToTheMarkup) {
  const auto fixture = site();
  const auto table = fixture.table();
  for (const char* uri : {"app://localhost/%zz", "app://localhost/%00", "app://localhost/%ff",
                          "app://localhost/assets/%zz.js", "app://localhost/%"}) {
    auto path = shell::request_path(uri);
    ASSERT_TRUE(path) << uri;
    auto served = shell::serve_asset(table, *path);
    ASSERT_TRUE(served) << uri;
    EXPECT_EQ(served->key, "/index.html") << uri;
    EXPECT_EQ(served->content_type, "text/html") << uri;
  }
}

// Only the index fallback makes every path answerable. With no /index.html in the table, an
// unknown path gives an empty result, while a present key is still served.
TEST(ServeAsset, WithoutAnIndexAnUnknownPathHasNoAnswer) {
  test_support::FixtureTable t;
  t.add("/app.js", "x");
  EXPECT_FALSE(shell::serve_asset(t.table(), "/missing"));
  EXPECT_TRUE(shell::serve_asset(t.table(), "/app.js"));
}

TEST(AssetTable, EachLookupDecompressesTheWholeStream) {
  std::string big(200000, 'a');
  // Every seventh byte becomes 'a' + i % 26, so i = 7 gives 'h' and i = 28 gives 'c'. The text is
  // therefore not one repeated letter.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  test_support::FixtureTable t;
  t.add("/big.js", big);
  // Two lookups in a row both return the whole 200,000-byte text.
  EXPECT_EQ(text(*t.table().get("/big.js")), big);
  EXPECT_EQ(text(*t.table().get("/big.js")), big);
  EXPECT_FALSE(t.table().get("/other"));
}

// Decompression accepts exactly one complete stream. Dropping the last byte, appending a zero byte
// after the end, or passing nothing all give an empty result.
TEST(BrotliDecompress, RefusesWhatIsNotOneCompleteStream) {
  const auto good = test_support::brotli("hello, brotli");
  ASSERT_TRUE(config::brotli_decompress(good));
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  auto trailing = good;
  trailing.push_back(0x00);
  EXPECT_FALSE(config::brotli_decompress(truncated));
  EXPECT_FALSE(config::brotli_decompress(trailing));
  EXPECT_FALSE(config::brotli_decompress({}));
}

// The table built from the page.
std::string sha256_source(const std::vector<std::uint8_t>& plain) {
  // Builds a CSP hash source of the form 'sha256-<base64>' from the SHA-256 digest of the bytes.
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(plain.data(), plain.size(), digest, &len, EVP_sha256(), nullptr);
  // EVP_EncodeBlock writes 44 characters and a NUL for a 32-byte digest, so 64 bytes of room
  // suffice. n counts the characters without the NUL.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  // 7 characters of prefix, 44 of base64 and 2 quotes give the 53 checked below.
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// Walks the embedded table in stored order, checks that keys rise strictly, and collects the hash
// of each .js entry's decompressed bytes. script_hashes must list the same values in the same
// order.
TEST(EmbeddedAssets, ScriptHashesAreOfThePlainBytesInKeyOrder) {
  const auto table = config::embedded_assets();
  std::vector<std::string> expected;
  std::string previous;
  for (const auto& e : table.entries()) {
    EXPECT_LT(previous, std::string(e.key));
    previous = std::string(e.key);
    auto plain = table.get(e.key);
    ASSERT_TRUE(plain) << e.key;
    if (e.key.ends_with(".js")) {
      expected.push_back(sha256_source(*plain));
      // The hash must differ from one taken over the compressed bytes, so hashing the stored form
      // would fail this check.
      EXPECT_NE(sha256_source(std::vector<std::uint8_t>(e.compressed.begin(), e.compressed.end())), expected.back());
    }
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(table.script_hashes().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.script_hashes()[i], expected[i]);
    EXPECT_EQ(table.script_hashes()[i].size(), 53u);
  }
}

// Scans the markup for every src=" and href=" value and requires each one to be a key of the
// table.
TEST(EmbeddedAssets, TheMarkupNamesEntriesOfTheTableAndTheLogosAreServable) {
  const auto table = config::embedded_assets();
  const std::string markup = text(*table.get("/index.html"));
  std::set<std::string> keys;
  for (const auto& e : table.entries()) keys.emplace(e.key);
  std::size_t referenced = 0;
  for (const std::string& attr : {std::string("src=\""), std::string("href=\"")}) {
    for (auto at = markup.find(attr); at != std::string::npos; at = markup.find(attr, at + 1)) {
      const auto start = at + attr.size();
      const std::string ref = markup.substr(start, markup.find('"', start) - start);
      EXPECT_TRUE(keys.count(ref)) << ref;
      ++referenced;
    }
  }
  EXPECT_EQ(referenced, 2u);  // the script module and the style sheet
  // Both logos are served under their own keys as SVG, even though the markup never names them.
  for (const char* logo : {"/cindrel-mark.svg", "/cindrel-wordmark.svg"}) {
    auto served = shell::serve_asset(table, logo);
    ASSERT_TRUE(served) << logo;
    EXPECT_EQ(served->key, logo);
    EXPECT_EQ(served->content_type, "image/svg+xml");
    EXPECT_EQ(markup.find(logo), std::string::npos);
  }
}

}  // namespace
