// Saves while the vault file changes outside the unlocked state: another vault in its place, a second copy
// of the app on the same folder, and the leftovers of writes that never finished.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

constexpr const char* kChanged = "密库文件已被其他程序修改，请锁定后重新解锁";

json pw(const std::string& password) { return json{{"password", password}}; }
json change(const std::string& current, const std::string& next) {
  return json{{"currentPassword", current}, {"newPassword", next}};
}

struct FileStat {
  ino_t inode;
  struct timespec mtime;
};
FileStat file_stat(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

// Overwrites the file's bytes through its own inode, as `cp` over an existing file does; with keep_mtime
// the modification time is put back afterwards.
void write_in_place(const fs::path& path, const std::vector<std::uint8_t>& bytes, bool keep_mtime) {
  const FileStat before = file_stat(path);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
  if (keep_mtime) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  ASSERT_EQ(file_stat(path).inode, before.inode);
}

// Gives the file a new inode holding the same bytes.
void copy_back(const fs::path& path) {
  const fs::path copy = path.parent_path() / "copy";
  write_bytes(copy, read_bytes(path));
  fs::rename(copy, path);
}

// Holds the threads that ask for it at their replace's rename, after their check, until released.
class RenameGate {
 public:
  static RenameGate& instance() {
    static RenameGate gate;
    return gate;
  }
  static int hook(vault::testing::FileStep step) {
    if (step == vault::testing::FileStep::rename) instance().pass();
    return 0;
  }
  void hold_this_thread() {
    std::lock_guard lock(mutex_);
    held_.insert(std::this_thread::get_id());
  }
  bool wait_arrived(std::thread::id id) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_.contains(id); });
  }
  void release(std::thread::id id) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(id);
    }
    changed_.notify_all();
  }

 private:
  void pass() {
    std::unique_lock lock(mutex_);
    const auto id = std::this_thread::get_id();
    if (!held_.contains(id)) return;
    arrived_.insert(id);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_.contains(id); });
    arrived_.erase(id);  // thread ids are reused
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::thread::id> held_, arrived_;
};

// One add_entry of one copy of the app, on a thread of its own.
struct RunningAdd {
  RunningAdd(const vault::AppHandle& app, AppState& state, std::string name, bool held_at_rename)
      : name(std::move(name)) {
    thread = std::thread([this, &app, &state, held_at_rename] {
      if (held_at_rename) RenameGate::instance().hold_this_thread();
      reply = handle_command("add_entry", json{{"entry", new_entry(this->name)}}.dump(), app, state);
      done = true;
    });
  }
  ~RunningAdd() {
    if (thread.joinable()) thread.join();
  }
  std::string name;
  std::optional<Reply> reply;
  std::atomic<bool> done = false;
  std::thread thread;
};

class OutsideChangeTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    set_fixed_time(1700000000);
  }

  void open_vault() {
    install_vault(one_entry());
    unlock_in_memory(one_entry());
  }
  // The same, with the clock's tick passed between the write and the unlock, so that the file's times
  // alone decide (a change within the tick is left to the seal, see the store's tests).
  void open_vault_settled() {
    install_vault(one_entry());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unlock_in_memory(one_entry());
  }

  // What another writer's save of the same vault leaves: same salt, key and size, a fresh nonce.
  std::vector<std::uint8_t> resealed(const vault::VaultData& data) {
    const fs::path side = root_ / "side.dat";
    EXPECT_TRUE(vault::write_vault(side, kFixedSalt, vault::VaultKey(kFixedKey), data).ok());
    auto bytes = read_bytes(side);
    fs::remove(side);
    return bytes;
  }

  // A second copy of the app on the same folder, unlocked as an unlock of the file would leave it.
  void unlock_second(AppState& second) {
    vault::FileIdentity file;
    auto data = vault::load_vault(vault_file(), vault::VaultKey(kFixedKey), &file);
    ASSERT_TRUE(data.ok()) << data.error();
    second.vault_state.emplace(VaultState{data.value(), vault::VaultKey(kFixedKey), file});
  }
  std::optional<Reply> call_second(AppState& second, std::string_view name, const json& args) {
    return handle_command(name, args.dump(), app_, second);
  }
};

// Each change from outside, then each save command: refused (writing nothing) or let through.
TEST_F(OutsideChangeTest, SavesCheckTheFileTheyReplace) {
  struct Case {
    const char* change;
    std::function<void()> apply;
    std::string answer;  // empty: the saves go ahead
  };
  vault::VaultData other_data = one_entry();
  other_data.entries[0].name = "other";  // same length, so the same file size
  const std::array<std::uint8_t, vault::kSaltSize> other_salt{9, 9, 9};
  std::array<std::uint8_t, vault::kKeySize> other_key = kFixedKey;
  other_key[0] ^= 1;
  const Case cases[] = {
      {"another vault renamed over it",
       [&] {
         ASSERT_TRUE(vault::write_vault(vault_file(), other_salt, vault::VaultKey(other_key), other_data).ok());
       },
       kChanged},
      {"another save of the same size written in place",
       [&] { write_in_place(vault_file(), resealed(other_data), false); }, kChanged},
      {"the same, with the modification time put back",
       [&] { write_in_place(vault_file(), resealed(other_data), true); }, kChanged},
      {"grown by one byte",
       [&] {
         auto bytes = read_bytes(vault_file());
         bytes.push_back(0);
         write_bytes(vault_file(), bytes);
       },
       kChanged},
      {"cut to the salt", [&] { fs::resize_file(vault_file(), 32); }, kChanged},
      // The salt read comes first, with its own failures.
      {"removed", [&] { fs::remove(vault_file()); }, vault::system_error_text(ENOENT)},
      {"cut short of a salt", [&] { fs::resize_file(vault_file(), 31); }, "密库文件损坏"},
      // Still the same bytes: the same vault.
      {"copied back under a new inode", [&] { copy_back(vault_file()); }, ""},
      {"removed and put back",
       [&] {
         auto bytes = read_bytes(vault_file());
         fs::remove(vault_file());
         write_bytes(vault_file(), bytes);
       },
       ""},
      {"rewritten in place with the same bytes",
       [&] { write_in_place(vault_file(), read_bytes(vault_file()), false); }, ""},
      {"touched", [&] { set_mtime(vault_file(), 1600000000); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    fs::remove_all(data_dir());
    state_.vault_state.reset();
    open_vault_settled();
    c.apply();
    const bool present = fs::exists(vault_file());
    const auto outside = present ? read_bytes(vault_file()) : std::vector<std::uint8_t>{};
    const auto outside_mtime = present ? file_stat(vault_file()).mtime.tv_nsec : 0;

    const std::pair<const char*, json> saves[] = {
        {"add_entry", json{{"entry", new_entry("second")}}},
        {"update_entry", json{{"id", 1}, {"entry", new_entry("renamed")}}},
        {"delete_entry", json{{"id", 2}}},
    };
    for (const auto& [name, args] : saves) {
      SCOPED_TRACE(name);
      if (c.answer.empty()) {
        ok(name, args);
        EXPECT_EQ(file_data(), state_.vault_state->data);
      } else {
        EXPECT_EQ(err(name, args), c.answer);
        EXPECT_EQ(fs::exists(vault_file()), present);
        if (present) {
          EXPECT_EQ(read_bytes(vault_file()), outside);
          EXPECT_EQ(file_stat(vault_file()).mtime.tv_nsec, outside_mtime);
        }
      }
    }
    // Refused or not, the state stays unlocked with every change made in memory.
    ASSERT_TRUE(unlocked());
    ASSERT_EQ(state_.vault_state->data.entries.size(), 1u);
    EXPECT_EQ(state_.vault_state->data.entries[0].name, "renamed");
    EXPECT_EQ(state_.vault_state->data.next_id, 3u);
  }
}

// Two copies of the app on one folder never undo each other's saves or give out the same id.
TEST_F(OutsideChangeTest, SecondCopyCannotLoseTheFirstCopysEntries) {
  open_vault();
  AppState second;
  unlock_second(second);

  EXPECT_EQ(ok("add_entry", json{{"entry", new_entry("from-a")}})["id"], 2);
  auto reply = call_second(second, "add_entry", json{{"entry", new_entry("from-b")}});
  ASSERT_TRUE(reply && !reply->ok);
  EXPECT_EQ(reply->payload, kChanged);
  ASSERT_EQ(file_data().entries.size(), 2u);
  EXPECT_EQ(file_data().entries[1].name, "from-a");

  // Locked and unlocked again, the second copy starts from the first one's save.
  call_second(second, "lock_vault", json::object());
  unlock_second(second);
  reply = call_second(second, "add_entry", json{{"entry", new_entry("from-b")}});
  ASSERT_TRUE(reply && reply->ok) << reply->payload;
  EXPECT_EQ(json::parse(reply->payload)["id"], 3);

  EXPECT_EQ(err("delete_entry", json{{"id", 2}}), kChanged);
  EXPECT_EQ(err("update_entry", json{{"id", 1}, {"entry", new_entry("x")}}), kChanged);
  std::vector<std::string> names;
  for (const auto& e : file_data().entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "from-a", "from-b"}));
}

// Through the real set-up, unlock and master-password change: neither copy can seal the other's file
// under its own key, and the vault opens with the password of the change that went through.
TEST_F(OutsideChangeTest, MasterPasswordChangeOfOneCopyStopsTheOther) {
  EXPECT_EQ(ok("setup_vault", pw("first-password")), json::array());
  AppState second;
  auto reply = call_second(second, "unlock_vault", pw("first-password"));
  ASSERT_TRUE(reply && reply->ok);

  ok("add_entry", json{{"entry", new_entry("from-a")}});
  const auto after_a = read_bytes(vault_file());
  // The current password still opens the file, yet the file is not the one the second copy read.
  reply = call_second(second, "change_master_password", change("first-password", "other-password"));
  ASSERT_TRUE(reply && !reply->ok);
  EXPECT_EQ(reply->payload, kChanged);
  EXPECT_EQ(read_bytes(vault_file()), after_a);
  EXPECT_TRUE(second.vault_state.has_value());

  EXPECT_EQ(ok("change_master_password", change("first-password", "second-password")), json(nullptr));
  const auto after_change = read_bytes(vault_file());
  reply = call_second(second, "add_entry", json{{"entry", new_entry("from-b")}});
  ASSERT_TRUE(reply && !reply->ok);
  EXPECT_EQ(reply->payload, kChanged);
  EXPECT_EQ(read_bytes(vault_file()), after_change);

  // The copy that changed the password goes on saving under its new key.
  ok("add_entry", json{{"entry", new_entry("from-a-again")}});
  ok("lock_vault");
  EXPECT_EQ(err("unlock_vault", pw("first-password")), "解密失败：密码错误");
  json entries = ok("unlock_vault", pw("second-password"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["name"], "from-a");
  EXPECT_EQ(entries[1]["name"], "from-a-again");
}

// Every command that writes or deletes the vault file or writes a backup waits for the vault lock.
TEST_F(OutsideChangeTest, WritersWaitForTheVaultLock) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    json args;
  };
  const Case cases[] = {
      {"add_entry", [&] { open_vault(); }, json{{"entry", new_entry("x")}}},
      {"update_entry", [&] { open_vault(); }, json{{"id", 1}, {"entry", new_entry("x")}}},
      {"delete_entry", [&] { open_vault(); }, json{{"id", 1}}},
      {"export_vault_backup", [&] { install_vault(); }, json::object()},
      {"restore_vault_backup",
       [&] {
         install_vault();
         fs::create_directories(backups());
         write_bytes(backups() / "b.dat", read_bytes(vault_file()));
       },
       json{{"backupPath", (backups() / "b.dat").string()}}},
      {"reset_vault", [&] { install_vault(); }, json::object()},
      {"setup_vault", [&] { fs::create_directories(data_dir()); }, pw("a-password")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_dir());
    state_.vault_state.reset();
    c.prepare();
    auto lock = vault::VaultLock::take(vault_file());
    ASSERT_TRUE(lock.ok());
    std::atomic<bool> done = false;
    std::optional<Reply> reply;
    std::thread runner([&] {
      reply = call(c.name, c.args.dump());
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    { auto release = std::move(lock).value(); }
    runner.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok) << reply->payload;
  }
  EXPECT_EQ(mode_bits(data_dir() / "vault.lock"), 0600u);
}

// A vault that another copy sets up while this one derives its key is never written over.
TEST_F(OutsideChangeTest, SetUpLeavesAVaultThatAppearedMeanwhile) {
  fs::create_directories(data_dir());
  auto lock = vault::VaultLock::take(vault_file());
  ASSERT_TRUE(lock.ok());
  std::optional<Reply> reply;
  std::thread runner([&] { reply = call("setup_vault", pw("a-password").dump()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past its first presence check, as a rule
  install_vault(one_entry());
  const auto theirs = read_bytes(vault_file());
  { auto release = std::move(lock).value(); }
  runner.join();
  ASSERT_TRUE(reply && !reply->ok);
  EXPECT_EQ(reply->payload, "密库已存在，请直接解锁");
  EXPECT_EQ(read_bytes(vault_file()), theirs);
  EXPECT_FALSE(unlocked());
}

// A cleaning or syncing tool removes or replaces "vault.lock" while one copy is between its check and its
// rename. Another copy then locks the new file: it must still never write between that check and rename,
// neither when it comes afterwards nor when it was already waiting for the old file.
TEST_F(OutsideChangeTest, ALockFileRemovedOrReplacedMidSaveLosesNoWrite) {
  Watchdog watchdog(std::chrono::seconds(30));
  const fs::path lock_file = data_dir() / "vault.lock";
  const auto remove = [&] { fs::remove(lock_file); };
  const auto replace = [&] {
    write_bytes(data_dir() / "lock.new", {});
    fs::rename(data_dir() / "lock.new", lock_file);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool second_already_waiting;
  };
  const Case cases[] = {
      {"removed, then a second copy saves", remove, false},
      {"replaced, then a second copy saves", replace, false},
      {"removed while a second copy waits, then a third saves", remove, true},
      {"replaced while a second copy waits, then a third saves", replace, true},
  };
  RenameGate& gate = RenameGate::instance();
  vault::testing::set_file_fault_hook(&RenameGate::hook);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watchdog.at(c.what);
    fs::remove_all(data_dir());
    state_.vault_state.reset();
    open_vault();
    AppState second, third;
    unlock_second(second);
    unlock_second(third);

    std::vector<std::unique_ptr<RunningAdd>> adds;
    adds.push_back(std::make_unique<RunningAdd>(app_, state_, "from-a", true));
    RunningAdd& a = *adds.back();
    ASSERT_TRUE(gate.wait_arrived(a.thread.get_id()));
    if (!c.second_already_waiting) {
      c.change();
      adds.push_back(std::make_unique<RunningAdd>(app_, second, "from-b", false));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate.release(a.thread.get_id());
    } else {
      // The second copy opens the old file and waits for its lock; the third takes the new one.
      adds.push_back(std::make_unique<RunningAdd>(app_, second, "from-b", false));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(adds.back()->done);
      c.change();
      adds.push_back(std::make_unique<RunningAdd>(app_, third, "from-c", true));
      RunningAdd& third_add = *adds.back();
      ASSERT_TRUE(gate.wait_arrived(third_add.thread.get_id()));
      gate.release(a.thread.get_id());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate.release(third_add.thread.get_id());
    }
    for (auto& add : adds) add->thread.join();

    std::set<std::string> in_file;
    for (const auto& e : file_data().entries) in_file.insert(e.name);
    int acknowledged = 0;
    for (const auto& add : adds) {
      ASSERT_TRUE(add->reply.has_value());
      if (add->reply->ok) {
        ++acknowledged;
        EXPECT_TRUE(in_file.contains(add->name)) << add->name << " was acknowledged but is not in the file";
      } else {
        EXPECT_EQ(add->reply->payload, kChanged) << add->name;
      }
    }
    EXPECT_GE(acknowledged, 1);
    EXPECT_TRUE(in_file.contains("first"));
  }
  vault::testing::set_file_fault_hook(nullptr);
}

// Temporaries of writes that never finished are copies of the vault: they go once nothing else can be
// writing them, and only names of the store's own pattern.
TEST_F(OutsideChangeTest, LeftoverTemporariesAreRemoved) {
  const std::vector<std::string> vault_strays = {".vault.dat.tmp-Ab3dE9", ".vault.dat.tmp-000000"};
  const std::vector<std::string> backup_strays = {".vault-backup-1600000000.dat.tmp-Qw3rT1"};
  const std::vector<std::string> vault_lookalikes = {
      ".vault.dat.tmp-Ab3dE", ".vault.dat.tmp-Ab3dE9x", "vault.dat.tmp-Ab3dE9", ".vault.dat.tmp-Ab3d_9",
      ".vault.dat.tmp-Ab3d\xc3\xa9", ".other.dat.tmp-Ab3dE9", ".vault.dat.bak", ".vault.dat.tmp-"};
  const std::vector<std::string> backup_lookalikes = {".vault-backup-16x.dat.tmp-Qw3rT1",
                                                      ".vault-backup-.dat.tmp-Qw3rT1", ".mine.dat.tmp-Qw3rT1",
                                                      ".vault.dat.tmp-Qw3rT1", "vault-backup-1.dat"};
  struct Case {
    const char* what;
    std::function<void()> run;
    bool vault_folder;
    bool backup_folder;
  };
  const Case cases[] = {
      {"a save", [&] { ok("add_entry", json{{"entry", new_entry("x")}}); }, true, false},
      {"a refused save",
       [&] {
         write_bytes(vault_file(), resealed({}));
         err("add_entry", json{{"entry", new_entry("x")}});
       },
       false, false},
      {"an export", [&] { ok("export_vault_backup"); }, false, true},
      {"a restore", [&] { ok("restore_vault_backup", json{{"backupPath", (backups() / "vault-backup-1.dat").string()}}); },
       true, false},
      {"a reset", [&] { ok("reset_vault"); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_dir());
    state_.vault_state.reset();
    open_vault();
    fs::create_directories(backups());
    for (const auto& name : vault_strays) write_bytes(data_dir() / name, read_bytes(vault_file()));
    for (const auto& name : vault_lookalikes) write_bytes(data_dir() / name, {1});
    for (const auto& name : backup_strays) write_bytes(backups() / name, read_bytes(vault_file()));
    for (const auto& name : backup_lookalikes) write_bytes(backups() / name, read_bytes(vault_file()));
    // A folder of the pattern's name is no temporary.
    fs::create_directory(data_dir() / ".vault.dat.tmp-Dir0k1");

    c.run();

    for (const auto& name : vault_strays) EXPECT_EQ(fs::exists(data_dir() / name), !c.vault_folder) << name;
    for (const auto& name : backup_strays) EXPECT_EQ(fs::exists(backups() / name), !c.backup_folder) << name;
    for (const auto& name : vault_lookalikes) EXPECT_TRUE(fs::exists(data_dir() / name)) << name;
    for (const auto& name : backup_lookalikes) EXPECT_TRUE(fs::exists(backups() / name)) << name;
    EXPECT_TRUE(fs::is_directory(data_dir() / ".vault.dat.tmp-Dir0k1"));
  }
  // The lock file lives beside the vault, never among the backups.
  for (const json& backup : ok("list_vault_backups")) EXPECT_NE(backup["name"], "vault.lock");
}

}  // namespace
}  // namespace cindrel::commands::testing
