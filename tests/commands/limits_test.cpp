// Where the app meets its limits: files too large, or endless, to be a vault; a fault thrown inside a
// command; a vault lock that another program holds for good.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <stdexcept>

#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDamagedFile = "密库文件损坏";
// Reads on for as long as the address space, yet reports size 0.
const fs::path kEndless = "/proc/self/pagemap";

class LimitsTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    set_fixed_time(1700000000);
  }
  void TearDown() override {
    vault::testing::set_file_fault_hook(nullptr);
    vault::testing::set_lock_wait(0ms);
    CommandTest::TearDown();
  }

  void sparse(const fs::path& path, std::uintmax_t size) {
    write_bytes(path, {});
    fs::resize_file(path, size);
  }
  json entries_now() { return ok("get_entries"); }
  // The data folder's names but the lock file, which any command that takes the lock leaves.
  std::vector<std::string> data_files() {
    auto names = names_in(data_dir());
    std::erase(names, "vault.lock");
    return names;
  }
};

// vault.dat too large for a vault, or endless, whether unlocked or exported: damaged, at once, and nothing
// written; the same for a backup too large to restore, which leaves the vault file as it was.
TEST_F(LimitsTest, FilesTooLargeToBeAVaultAreDamaged) {
  Watchdog watchdog(20s);
  const std::pair<const char*, std::function<void()>> vaults[] = {
      {"sparse, 1 TiB", [&] { sparse(vault_file(), std::uintmax_t{1} << 40); }},
      {"sparse, one byte over", [&] { sparse(vault_file(), vault::kMaxVaultFileSize + 1); }},
      {"endless", [&] { fs::create_symlink(kEndless, vault_file()); }},
  };
  for (const auto& [what, make] : vaults) {
    SCOPED_TRACE(what);
    watchdog.at(what);
    fs::remove_all(data_dir());
    fs::create_directories(backups());
    make();
    EXPECT_EQ(ok("vault_exists"), json(true));
    EXPECT_EQ(err("unlock_vault", json{{"password", "a-password"}}), kDamagedFile);
    EXPECT_FALSE(unlocked());
    EXPECT_EQ(err("export_vault_backup"), kDamagedFile);
    EXPECT_EQ(names_in(backups()), std::vector<std::string>{});
  }

  for (std::uintmax_t size : {std::uintmax_t{1} << 40, std::uintmax_t{vault::kMaxVaultFileSize} + 1}) {
    SCOPED_TRACE(size);
    watchdog.at("restore of a sparse backup");
    fs::remove_all(data_dir());
    install_vault(one_entry());
    const auto before = read_bytes(vault_file());
    fs::create_directories(backups());
    sparse(backups() / "huge.dat", size);
    EXPECT_EQ(err("restore_vault_backup", json{{"backupPath", (backups() / "huge.dat").string()}}), kDamagedFile);
    EXPECT_EQ(read_bytes(vault_file()), before);
    EXPECT_EQ(data_files(), (std::vector<std::string>{"backups", "vault.dat"}));
  }
}

int out_of_memory_at_the_write(vault::testing::FileStep step) {
  if (step == vault::testing::FileStep::create_temp) throw std::bad_alloc();
  return 0;
}

// A command that runs out of memory answers with the fault; the process goes on, the unlocked state and
// the files are as they were, and the next call works.
TEST_F(LimitsTest, AFaultThrownInsideACommandAnswersAndChangesNothing) {
  vault::VaultData data;
  data.entries = {stored_entry(1, "a", 5), stored_entry(2, "b", 5), stored_entry(1, "c", 5)};
  data.next_id = 3;
  struct Row {
    const char* command;
    json args;
    bool vault;  // a vault set up and unlocked first
  };
  const Row rows[] = {
      {"add_entry", json{{"entry", new_entry("new")}}, true},
      {"update_entry", json{{"id", 2}, {"entry", new_entry("renamed")}}, true},
      // Two entries share the id: both come back, each where it stood.
      {"delete_entry", json{{"id", 1}}, true},
      {"export_vault_backup", json::object(), true},
      {"restore_vault_backup", json{{"backupPath", "BACKUP"}}, true},
      {"setup_vault", json{{"password", "a-password"}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    fs::remove_all(data_dir());
    state_.vault_state.reset();
    fs::create_directories(backups());
    if (row.vault) {
      install_vault(data);
      unlock_in_memory(data);
      write_bytes(backups() / "old.dat", read_bytes(vault_file()));
    }
    const json entries_before = row.vault ? entries_now() : json();
    const auto files_before = data_files();
    const auto vault_before = read_bytes(vault_file());
    json args = row.args;
    if (args.contains("backupPath")) args["backupPath"] = (backups() / "old.dat").string();

    vault::testing::set_file_fault_hook(&out_of_memory_at_the_write);
    EXPECT_EQ(err(row.command, args), "内存不足，操作未完成");
    vault::testing::set_file_fault_hook(nullptr);

    EXPECT_EQ(data_files(), files_before);
    EXPECT_EQ(read_bytes(vault_file()), vault_before);
    EXPECT_EQ(names_in(backups()), row.vault ? std::vector<std::string>{"old.dat"} : std::vector<std::string>{});
    if (std::string_view(row.command) == "restore_vault_backup") {
      EXPECT_FALSE(unlocked()) << "a restore locks before it copies";
    } else if (row.vault) {
      EXPECT_EQ(entries_now(), entries_before);
      // next_id was given back too.
      EXPECT_EQ(ok("add_entry", json{{"entry", new_entry("after")}})["id"], 3);
    } else {
      EXPECT_FALSE(unlocked());
      EXPECT_EQ(ok("setup_vault", args), json::array());
    }
  }
}

// Another program takes the vault lock and never lets go. Every command that needs it gives up after the
// wait with its own text, writes nothing and leaves an unlocked state as it was; once the holder is gone,
// the same commands work.
// Another program that takes vault.lock and keeps it until killed.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& lock_file) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      const char c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    if (!held) {
      let_go();
      throw std::runtime_error("the holder did not take the lock");
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { let_go(); }

  void let_go() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(LimitsTest, ALockHeldForGoodIsGivenUpOn) {
  Watchdog watchdog(20s);
  vault::testing::set_lock_wait(300ms);
  install_vault(one_entry());
  unlock_in_memory(one_entry());
  fs::create_directories(backups());
  write_bytes(backups() / "old.dat", read_bytes(vault_file()));

  LockHolder holder(data_dir() / "vault.lock");

  const json entries = entries_now();
  const auto vault_bytes = read_bytes(vault_file());
  const std::pair<const char*, json> calls[] = {
      {"add_entry", json{{"entry", new_entry("second")}}},
      {"update_entry", json{{"id", 1}, {"entry", new_entry("renamed")}}},
      {"delete_entry", json{{"id", 1}}},
      {"export_vault_backup", json::object()},
      {"restore_vault_backup", json{{"backupPath", (backups() / "old.dat").string()}}},
      {"reset_vault", json::object()},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    watchdog.at(command);
    EXPECT_EQ(err(command, args), vault::kVaultInUse);
    EXPECT_EQ(read_bytes(vault_file()), vault_bytes);
    EXPECT_EQ(names_in(backups()), std::vector<std::string>{"old.dat"});
    if (unlocked()) {
      EXPECT_EQ(entries_now(), entries);
    }
  }
  // A restore and a reset let go of the unlocked state before they need the lock.
  EXPECT_FALSE(unlocked());
  unlock_in_memory(one_entry());

  holder.let_go();
  watchdog.at("after the holder has gone");
  // The refused add left no trace: the next one takes its id, and the file holds just the two.
  EXPECT_EQ(ok("add_entry", json{{"entry", new_entry("second")}})["id"], 2);
  EXPECT_EQ(file_data().entries.size(), 2u);
  EXPECT_EQ(ok("reset_vault"), json(nullptr));
  EXPECT_EQ(ok("vault_exists"), json(false));
}

// Once a take has given up, a burst of saves against the same holder costs about one wait, not one each;
// the first take that gets the lock brings the full wait back.
TEST_F(LimitsTest, ABurstAgainstALockHeldForGoodWaitsOnce) {
  Watchdog watchdog(60s);
  constexpr auto kWait = 1s;
  vault::testing::set_lock_wait(kWait);
  install_vault(one_entry());
  unlock_in_memory(one_entry());
  const json entries = entries_now();
  const auto vault_bytes = read_bytes(vault_file());
  {
    LockHolder holder(data_dir() / "vault.lock");
    watchdog.at("a burst of 20 adds");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(err("add_entry", json{{"entry", new_entry("row")}}), vault::kVaultInUse);
    const auto took = std::chrono::steady_clock::now() - start;
    // A wait each would take 20.
    EXPECT_GE(took, kWait);
    EXPECT_LT(took, 3 * kWait);
    EXPECT_EQ(entries_now(), entries);
    EXPECT_EQ(read_bytes(vault_file()), vault_bytes);
  }
  watchdog.at("after the holder has gone");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ok("add_entry", json{{"entry", new_entry("second")}})["id"], 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWait);
  EXPECT_EQ(file_data().entries.size(), 2u);

  LockHolder again(data_dir() / "vault.lock");
  watchdog.at("a new holder after a take that got the lock");
  const auto retaken = std::chrono::steady_clock::now();
  EXPECT_EQ(err("delete_entry", json{{"id", 1}}), vault::kVaultInUse);
  EXPECT_GE(std::chrono::steady_clock::now() - retaken, kWait);
  EXPECT_EQ(file_data().entries.size(), 2u);
}

// A save refused because the vault would grow past the ceiling takes its change back: no retry could pass,
// and kept it would refuse every later save and reach the file once enough was deleted.
TEST_F(LimitsTest, AChangeTooLargeToSaveIsTakenBack) {
  install_vault(one_entry());
  unlock_in_memory(one_entry());
  json note30 = new_entry("thirty");
  note30["note"] = std::string(30u << 20, 'a');
  json note40 = new_entry("forty");
  note40["note"] = std::string(40u << 20, 'b');

  EXPECT_EQ(ok("add_entry", json{{"entry", note30}})["id"], 2);
  EXPECT_EQ(err("add_entry", json{{"entry", note40}}), vault::kVaultTooLarge);
  EXPECT_EQ(err("update_entry", json{{"id", 1}, {"entry", note40}}), vault::kVaultTooLarge);
  const json small = ok("add_entry", json{{"entry", new_entry("small")}});
  // The refused add gave its id back.
  EXPECT_EQ(small["id"], 3);
  EXPECT_EQ(ok("delete_entry", json{{"id", 2}}), json(nullptr));

  const auto names = [](const std::vector<vault::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  };
  const std::vector<std::string> expected{"first", "small"};
  EXPECT_EQ(names(file_data().entries), expected);
  EXPECT_EQ(file_data().entries[0].note, one_entry().entries[0].note);
  ok("lock_vault");
  unlock_in_memory(file_data());
  EXPECT_EQ(names(state_.vault_state->data.entries), expected);
}

}  // namespace
}  // namespace cindrel::commands::testing
