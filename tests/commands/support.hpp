#pragma once
// A temporary data folder, a vault file sealed under a fixed key, and calls through the handler.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/handler.hpp"
#include "commands/state.hpp"
#include "vault/store.hpp"

namespace cindrel::commands::testing {

namespace fs = std::filesystem;
using nlohmann::json;

// Sealing key and salt of the fixture's vault files: no derivation needed, so most tests cost none.
extern const std::array<std::uint8_t, vault::kKeySize> kFixedKey;
extern const std::array<std::uint8_t, vault::kSaltSize> kFixedSalt;

std::vector<std::uint8_t> read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes);
// File names of a folder in the order the file system lists them.
std::vector<std::string> listing_order(const fs::path& dir);
// The same, sorted.
std::vector<std::string> names_in(const fs::path& dir);
void set_mtime(const fs::path& path, std::int64_t seconds);
std::int64_t mtime(const fs::path& path);
unsigned mode_bits(const fs::path& path);

// A page-style entry object.
json new_entry(const std::string& name, const std::string& pass = "pw");
vault::Entry stored_entry(std::uint32_t id, const std::string& name, std::uint64_t updated_at);
// A vault of one stored entry, "first" with id 1, and next_id 2.
vault::VaultData one_entry();

// Fixed clock for the commands; reset after each test.
void set_fixed_time(std::int64_t seconds);

// Ends the test binary with a message naming the step at hand when one step runs longer than `limit`, so
// that a call that hangs fails the run rather than stopping it.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit);
  ~Watchdog();
  // Starts the next step.
  void at(std::string what);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  std::uint64_t step_ = 0;
  std::string what_;
  std::thread thread_;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path data_dir() const { return *app_.data_dir; }
  fs::path vault_file() const { return data_dir() / "vault.dat"; }
  fs::path backups() const { return data_dir() / "backups"; }

  // Writes vault.dat sealed under the fixed key and salt.
  void install_vault(const vault::VaultData& data = {});
  // The unlocked state as an unlock of the installed vault would leave it.
  void unlock_in_memory(const vault::VaultData& data = {});
  // Reads vault.dat back with the fixed key.
  vault::VaultData file_data() const;
  bool unlocked() const { return state_.vault_state.has_value(); }

  std::optional<Reply> call(std::string_view name, std::string_view args = "{}");
  // The parsed result of a call that must succeed.
  json ok_raw(std::string_view name, std::string_view args);
  json ok(std::string_view name, const json& args = json::object()) { return ok_raw(name, args.dump()); }
  // The failure text of a call that must fail.
  std::string err_raw(std::string_view name, std::string_view args);
  std::string err(std::string_view name, const json& args = json::object()) { return err_raw(name, args.dump()); }

  fs::path root_;
  vault::AppHandle app_;
  AppState state_;
};

}  // namespace cindrel::commands::testing
