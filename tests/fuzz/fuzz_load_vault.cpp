// load_vault on arbitrary file bytes. Most random files fail at the tag, so with the first input byte odd
// the rest is sealed as a document under the fixed key first; that way the document reader behind the
// cipher is reached too.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vault/store.hpp"

namespace {

using namespace cindrel::vault;

const VaultKey& fuzz_key() {
  static const VaultKey key = [] {
    std::array<std::uint8_t, kSaltSize> salt{};
    return derive_key("fuzz", salt);
  }();
  return key;
}

const std::filesystem::path& fuzz_file() {
  // Memory-backed when there is one: every successful open is saved again, with an fsync.
  static const std::filesystem::path path =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      ("cindrel-fuzz-" + std::to_string(::getpid()) + ".dat");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)fuzz_key();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file;
  if (size > 0 && (data[0] & 1)) {
    const std::span<const std::uint8_t> document(data + 1, size - 1);
    file.assign(kSaltSize, 0x5a);
    const std::array<std::uint8_t, kNonceSize> nonce{7, 7, 7};
    auto sealed = gcm_seal(fuzz_key().bytes(), nonce, document);
    if (!sealed.ok()) std::abort();
    file.insert(file.end(), nonce.begin(), nonce.end());
    file.insert(file.end(), sealed.value().begin(), sealed.value().end());
  } else {
    file.assign(data, data + size);
  }
  {
    std::ofstream out(fuzz_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  auto loaded = load_vault(fuzz_file(), fuzz_key());
  if (loaded.ok()) {
    // Whatever opens must survive a save and open again to the same value.
    std::vector<std::uint8_t> salt(file.begin(), file.begin() + kSaltSize);
    if (!write_vault(fuzz_file(), salt, fuzz_key(), loaded.value()).ok()) std::abort();
    auto again = load_vault(fuzz_file(), fuzz_key());
    if (!again.ok() || !(again.value() == loaded.value())) std::abort();
  } else if (loaded.error().empty()) {
    std::abort();
  }
  std::error_code ec;
  std::filesystem::remove(fuzz_file(), ec);
  return 0;
}
