/*
 * Helpers for the command tests: a fixed clock for the commands, a watchdog that ends the process
 * when a step stalls, raw file reads, writes and stat queries, sample entries, and the CommandTest
 * fixture. Each test gets a fresh temporary root whose "data" folder is the app's data dir. The
 * fixture installs vault files sealed with kFixedKey and kFixedSalt and fills the unlocked state
 * as an unlock would. Calls go through handle_command with the fixture's app and state; ok_raw and
 * err_raw record a failure when the reply is missing or of the wrong kind, yet still return a
 * value so the test can go on.
 */
#include "support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "commands/clock.hpp"

namespace cindrel::commands::testing {

const std::array<std::uint8_t, vault::kKeySize> kFixedKey = {
    0x6b, 0x01, 0x2f, 0x90, 0x11, 0x5e, 0xa3, 0x07, 0xcc, 0x42, 0x19, 0xd8, 0x73, 0x3a, 0x5b, 0xe0,
    0x04, 0x88, 0xf1, 0x2d, 0x96, 0x60, 0x1c, 0xb7, 0x39, 0x8e, 0x55, 0xfa, 0x21, 0x0d, 0x6c, 0x93};
const std::array<std::uint8_t, vault::kSaltSize> kFixedSalt = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

namespace {
// Seconds since the system clock's epoch; fixed_clock reads it on every call, so a later
// set_fixed_time changes the time without reinstalling the clock.
std::int64_t g_fixed_seconds = 0;
std::chrono::system_clock::time_point fixed_clock() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(g_fixed_seconds));
}
}  // namespace

void set_fixed_time(std::int64_t seconds) {
  g_fixed_seconds = seconds;
  set_clock(&fixed_clock);
}

Watchdog::Watchdog(std::chrono::seconds limit) {
  thread_ = std::thread([this, limit] {
    std::unique_lock lock(mutex_);
    while (!finished_) {
      const std::uint64_t step = step_;
      // The predicate is true once the destructor has run or at() has moved the counter. A timeout
      // with neither means one step lasted the whole limit, because each loop pass captures the
      // current step and restarts the wait.
      if (!changed_.wait_for(lock, limit, [&] { return finished_ || step_ != step; })) {
        std::fprintf(stderr, "still running after %llds: %s\n", static_cast<long long>(limit.count()),
                     what_.c_str());
        // Ends at once without destructors or atexit handlers, so a thread stuck in a call cannot
        // hold up the exit; 124 is the status reported.
        std::_Exit(124);
      }
    }
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the thread cannot miss it between checking its predicate and going
    // back to sleep.
    finished_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Watchdog::at(std::string what) {
  {
    std::lock_guard lock(mutex_);
    what_ = std::move(what);
    ++step_;
  }
  changed_.notify_all();
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // Creates or truncates the file; a failed open or write is not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  // A missing or unreadable folder gives an empty list.
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::vector<std::string> names_in(const fs::path& dir) {
  auto names = listing_order(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void set_mtime(const fs::path& path, std::int64_t seconds) {
  // UTIME_OMIT leaves the access time alone; AT_SYMLINK_NOFOLLOW sets a link's own time, not its
  // target's.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::int64_t mtime(const fs::path& path) {
  struct stat st;
  // -1 when lstat fails; otherwise whole seconds of the entry itself, not a link's target.
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

unsigned mode_bits(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Permission bits plus setuid, setgid and sticky, e.g. 0600 for an owner-only file; 0 when stat
  // fails.
  return st.st_mode & 07777;
}

json new_entry(const std::string& name, const std::string& pass) {
  // The icon is the name's first byte, and empty for an empty name.
  return json{{"icon", name.substr(0, 1)}, {"bg", "#112233"}, {"fg", "#ffffff"}, {"name", name},
              {"domain", name + ".example"}, {"user", "me"}, {"pass", pass}, {"strength", 3},
              {"rarity", "A"}};
}

vault::Entry stored_entry(std::uint32_t id, const std::string& name, std::uint64_t updated_at) {
  vault::Entry e;
  e.id = id;
  e.icon = name.substr(0, 1);
  e.bg = "#112233";
  e.fg = "#ffffff";
  e.name = name;
  e.domain = name + ".example";
  e.user = "me";
  e.pass = "pw";
  e.strength = 3;
  e.rarity = "A";
  e.updated_at = updated_at;
  return e;
}

vault::VaultData one_entry() {
  vault::VaultData data;
  data.entries.push_back(stored_entry(1, "first", 5));
  data.next_id = 2;
  return data;
}

void CommandTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "cindrel-cmd-XXXXXX").string();
  // mkdtemp fills the X's in place; the data folder itself is not created here.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  app_.data_dir = root_ / "data";
}

void CommandTest::TearDown() {
  set_clock(nullptr);
  std::error_code ec;
  // Owner access is added back first so a test that locked the folder can still be cleaned up;
  // errors are ignored.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

void CommandTest::install_vault(const vault::VaultData& data) {
  fs::create_directories(data_dir());
  ASSERT_TRUE(vault::write_vault(vault_file(), kFixedSalt, vault::VaultKey(kFixedKey), data).ok());
}

void CommandTest::unlock_in_memory(const vault::VaultData& data) {
  // The file as an unlock would have read it; none when there is no vault to read.
  vault::FileIdentity file;
  (void)vault::load_vault(vault_file(), vault::VaultKey(kFixedKey), &file);
  // The loaded data is dropped: memory holds the given data while the identity matches the file on
  // disk.
  state_.vault_state.emplace(VaultState{data, vault::VaultKey(kFixedKey), file});
}

vault::VaultData CommandTest::file_data() const {
  auto data = vault::load_vault(vault_file(), vault::VaultKey(kFixedKey));
  EXPECT_TRUE(data.ok()) << (data.ok() ? "" : data.error());
  // A file that fails to load records a failure and yields an empty VaultData.
  return data.ok() ? data.value() : vault::VaultData{};
}

std::optional<Reply> CommandTest::call(std::string_view name, std::string_view args) {
  return handle_command(name, args, app_, state_);
}

json CommandTest::ok_raw(std::string_view name, std::string_view args) {
  auto reply = call(name, args);
  if (!reply) {
    ADD_FAILURE() << name << " not handled";
    return json();
  }
  if (!reply->ok) {
    ADD_FAILURE() << name << " failed: " << reply->payload;
    return json();
  }
  // Parsed without exceptions; a discarded value marks payload that is not JSON.
  json parsed = json::parse(reply->payload, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << reply->payload;
  return parsed;
}

std::string CommandTest::err_raw(std::string_view name, std::string_view args) {
  auto reply = call(name, args);
  if (!reply) {
    ADD_FAILURE() << name << " not handled";
    return {};
  }
  EXPECT_FALSE(reply->ok) << name << " answered " << reply->payload;
  return reply->payload;
}

}  // namespace cindrel::commands::testing
