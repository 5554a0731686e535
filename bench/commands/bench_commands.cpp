// add_entry against a plain write+fsync of a file of the same size, and unlock against the derivation alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/handler.hpp"
#include "vault/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cindrel;

// The password BM_Unlock writes the vault under and then sends to unlock_vault, and the one
// BM_DeriveKey derives from.
constexpr char kPassword[] = "benchmark-password";

// Owns a fresh, uniquely named directory under the system temporary folder for one benchmark run
// and removes it with all its contents on destruction.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "cindrel-bench-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, hence the mutable string; without a directory there is
    // nothing to measure, so failure aborts.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// About 200 bytes of JSON each.
vault::Entry sample_entry(std::uint32_t id) {
  // Zero-pads id to six digits, so id 42 gives "000042", name "Site 000042" and domain
  // "s000042.example"; ids below a million give equal field lengths.
  char n[16];
  std::snprintf(n, sizeof n, "%06u", id);
  vault::Entry e;
  e.id = id;
  e.icon = "E";
  e.bg = "#1a2b3c";
  e.fg = "#ffffff";
  e.name = std::string("Site ") + n;
  e.domain = std::string("s") + n + ".example";
  e.user = std::string("u") + n + "@mail.com";
  e.pass = "Zq7!mN2$pR8&";
  e.strength = 3;
  e.rarity = "A";
    e.updated_at = 1700000000;
  return e;
}

// Entries get ids 1 to n in order and next_id is n + 1, so n = 100 gives ids 1 to 100 and next_id
// 101.
vault::VaultData sample_vault(int n) {
  vault::VaultData data;
  for (int i = 1; i <= n; ++i) data.entries.push_back(sample_entry(static_cast<std::uint32_t>(i)));
  data.next_id = static_cast<std::uint32_t>(n + 1);
  return data;
}

const std::string& new_entry_args() {
  // Built once, on first call, from sample_entry(0)'s fields except id and updated_at, wrapped as
  // {"entry": {...}}, so the timed loop does not rebuild the argument string.
  static const std::string args = [] {
    vault::Entry e = sample_entry(0);
    nlohmann::json entry{{"icon", e.icon}, {"bg", e.bg},     {"fg", e.fg},         {"name", e.name},
                         {"domain", e.domain}, {"user", e.user}, {"pass", e.pass}, {"strength", e.strength},
                         {"rarity", e.rarity}};
    return nlohmann::json{{"entry", entry}}.dump();
  }();
  return args;
}

std::array<std::uint8_t, vault::kKeySize> fixed_key() {
  std::array<std::uint8_t, vault::kKeySize> k{};
  // A fixed key pattern, so the file written here and the state the commands hold share one key
  // without running the derivation.
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return k;
}

void BM_AddEntry(benchmark::State& st) {
  TempDir dir;
  vault::AppHandle app{dir.path};
  fs::create_directories(dir.path);
  std::array<std::uint8_t, vault::kSaltSize> salt{};
  vault::VaultData data = sample_vault(static_cast<int>(st.range(0)));
  vault::FileIdentity file;
  // Writes the starting vault and records its FileIdentity, which goes into the unlocked state
  // below; handing add_entry that state skips unlock_vault and its derivation.
  if (!vault::write_vault(dir.path / "vault.dat", salt, vault::VaultKey(fixed_key()), data, &file).ok()) std::abort();
  commands::AppState state;
  state.vault_state.emplace(commands::VaultState{data, vault::VaultKey(fixed_key()), file});

  for (auto _ : st) {
    // Goes through the same command handler the application uses, so each pass times everything
    // add_entry does for a vault of range(0) entries.
    auto reply = commands::handle_command("add_entry", new_entry_args(), app, state);
    if (!reply || !reply->ok) st.SkipWithError("add_entry failed");
    st.PauseTiming();
    // Dropping the new entry outside the timed part keeps every pass at the same size; without it
    // a 100-entry run would grow by one entry per iteration.
    state.vault_state->data.entries.pop_back();  // keep the vault at its size
    st.ResumeTiming();
  }
  // The size of the file as last written, matched against BM_RawWriteSync's file_bytes for the
  // same Arg.
  st.counters["file_bytes"] = static_cast<double>(fs::file_size(dir.path / "vault.dat"));
}

// The floor for any crash-safe save of the same bytes: write them and force them to disk.
void BM_RawWriteSync(benchmark::State& st) {
  TempDir dir;
  std::array<std::uint8_t, vault::kSaltSize> salt{};
  fs::path probe = dir.path / "probe.dat";
  // The probe is a vault of the same entry count, written only to learn its size; the loop then
  // writes that many 'x' bytes, timing I/O alone without encryption or serialisation.
  if (!vault::write_vault(probe, salt, vault::VaultKey(fixed_key()), sample_vault(static_cast<int>(st.range(0)))).ok()) {
    std::abort();
  }
  std::string bytes(fs::file_size(probe), 'x');
  fs::path target = dir.path / "raw.dat";
  for (auto _ : st) {
    // O_TRUNC makes each pass rewrite the file from empty, and fsync forces the bytes to storage
    // before the pass ends.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      st.SkipWithError("raw write failed");
    }
    ::close(fd);
  }
  st.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_Unlock(benchmark::State& st) {
  TempDir dir;
  vault::AppHandle app{dir.path};
  fs::create_directories(dir.path);
  std::array<std::uint8_t, vault::kSaltSize> salt;
  // Unlike BM_AddEntry, a random salt and the real derivation, because unlock_vault must derive
  // the key from kPassword and the salt stored in the file.
  vault::random_bytes(salt);
  vault::VaultKey key = vault::derive_key(kPassword, salt);
  if (!vault::write_vault(dir.path / "vault.dat", salt, key, sample_vault(static_cast<int>(st.range(0)))).ok()) {
    std::abort();
  }
  const std::string args = nlohmann::json{{"password", kPassword}}.dump();
  commands::AppState state;
  for (auto _ : st) {
    auto reply = commands::handle_command("unlock_vault", args, app, state);
    if (!reply || !reply->ok) st.SkipWithError("unlock failed");
  }
}

void BM_DeriveKey(benchmark::State& st) {
  std::array<std::uint8_t, vault::kSaltSize> salt{};
  // The derivation alone with a fixed salt: the part of BM_Unlock that does not depend on vault
  // size.
  for (auto _ : st) benchmark::DoNotOptimize(vault::derive_key(kPassword, salt));
}

// Both save benchmarks use 100, 1000 and 10000 entries, so each add_entry time has a raw write of
// the same file size beside it.
BENCHMARK(BM_AddEntry)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSync)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);
// Arg(0) is an empty vault and Arg(10000) a large one; set beside BM_DeriveKey, they show what the
// vault's size adds to unlocking beyond the derivation.
BENCHMARK(BM_Unlock)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
