// Set-up, unlock, lock, master-password change and reset: their checks, messages and state changes.
#include <unistd.h>

#include <algorithm>
#include <set>

#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

class LifecycleTest : public CommandTest {};

json pw(const std::string& password) { return json{{"password", password}}; }
json change(const std::string& current, const std::string& next) {
  return json{{"currentPassword", current}, {"newPassword", next}};
}

// Length rules count UTF-8 bytes and come before any file access (the data folder is not even created).
TEST_F(LifecycleTest, ShortPasswordsAreRefusedBeforeTouchingAnything) {
  struct Case {
    const char* name;
    json args;
    const char* text;
  };
  const Case cases[] = {
      {"setup_vault", pw("1234567"), "主密码至少需要 8 位"},
      {"setup_vault", pw("两字"), "主密码至少需要 8 位"},  // 6 bytes
      {"setup_vault", pw(""), "主密码至少需要 8 位"},
      {"unlock_vault", pw("abc"), "密码不能少于 4 位"},
      {"unlock_vault", pw(""), "密码不能少于 4 位"},
      {"change_master_password", change("whatever", "1234567"), "新密码至少需要 8 位"},
      {"change_master_password", change("", "六字"), "新密码至少需要 8 位"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    EXPECT_EQ(err(c.name, c.args), c.text);
  }
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_FALSE(unlocked());
}

TEST_F(LifecycleTest, MissingVaultFileMessages) {
  EXPECT_EQ(ok("vault_exists"), json(false));
  EXPECT_TRUE(fs::is_directory(data_dir()));  // locating the vault creates its folder
  EXPECT_EQ(err("unlock_vault", pw("abcd")), "密库尚未创建，请先设置主密码");
  EXPECT_EQ(err("change_master_password", change("abcd", "12345678")), "密库尚未创建");
  EXPECT_EQ(ok("reset_vault"), json(nullptr));
  EXPECT_FALSE(fs::exists(vault_file()));
}

// A vault file too short for a salt is reported by the store, before any derivation.
TEST_F(LifecycleTest, DamagedVaultFileIsReported) {
  fs::create_directories(data_dir());
  write_bytes(vault_file(), std::vector<std::uint8_t>(10, 0));
  EXPECT_EQ(err("unlock_vault", pw("abcd")), "密库文件损坏");
  EXPECT_EQ(err("change_master_password", change("abcd", "12345678")), "密库文件损坏");
  // A folder in the vault file's place counts as present.
  fs::remove(vault_file());
  fs::create_directory(vault_file());
  EXPECT_EQ(ok("vault_exists"), json(true));
  EXPECT_EQ(err("setup_vault", pw("12345678")), "密库已存在，请直接解锁");
}

// absent -> unlocked -> locked -> unlocked -> (failed unlock) -> absent, through the handler.
TEST_F(LifecycleTest, LifecycleTable) {
  const std::string password = "三个字";  // 9 bytes
  EXPECT_EQ(ok("setup_vault", pw(password)), json::array());
  EXPECT_EQ(fs::file_size(vault_file()), 86u);
  EXPECT_EQ(mode_bits(vault_file()) & 077, 0u);
  EXPECT_EQ(ok("vault_exists"), json(true));
  EXPECT_EQ(ok("get_entries"), json::array());
  EXPECT_EQ(err("setup_vault", pw("another-password")), "密库已存在，请直接解锁");

  json added = ok("add_entry", json{{"entry", new_entry("alpha")}});
  EXPECT_EQ(added["id"], 1);

  EXPECT_EQ(ok("lock_vault"), json(nullptr));
  EXPECT_EQ(ok("lock_vault"), json(nullptr));
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(err("get_entries"), "密库未解锁");
  EXPECT_EQ(err("setup_vault", pw("another-password")), "密库已存在，请直接解锁");

  // Two two-byte characters pass the length rule and reach the file.
  EXPECT_EQ(err("unlock_vault", pw("éé")), "解密失败：密码错误");
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(ok("unlock_vault", pw(password)), json::array({added}));
  EXPECT_TRUE(unlocked());

  // A failed unlock while unlocked keeps the previous state.
  state_.vault_state->data.entries[0].name = "only in memory";
  EXPECT_EQ(err("unlock_vault", pw(password + " ")), "解密失败：密码错误");
  EXPECT_EQ(ok("get_entries")[0]["name"], "only in memory");
  // A successful one replaces it with the file's entries.
  EXPECT_EQ(ok("unlock_vault", pw(password)), json::array({added}));
  EXPECT_EQ(ok("get_entries"), json::array({added}));

  ok("export_vault_backup");
  auto listed = ok("list_vault_backups");
  EXPECT_EQ(ok("reset_vault"), json(nullptr));
  EXPECT_FALSE(unlocked());
  EXPECT_FALSE(fs::exists(vault_file()));
  EXPECT_EQ(ok("vault_exists"), json(false));
  EXPECT_EQ(ok("list_vault_backups"), listed);
  EXPECT_EQ(ok("reset_vault"), json(nullptr));
}

TEST_F(LifecycleTest, ChangeMasterPasswordWritesTheEntriesInMemory) {
  EXPECT_EQ(ok("setup_vault", pw("old-password")), json::array());
  ok("add_entry", json{{"entry", new_entry("alpha")}});
  // Entries in memory that the file does not hold: the change writes memory, not the file it proved.
  state_.vault_state->data.entries.push_back(stored_entry(9, "unsaved", 1));
  json in_memory = ok("get_entries");
  auto before = read_bytes(vault_file());
  std::vector<std::uint8_t> salt_before(before.begin(), before.begin() + 32);

  EXPECT_EQ(ok("change_master_password", change("old-password", "new-password")), json(nullptr));
  EXPECT_TRUE(unlocked());
  auto after = read_bytes(vault_file());
  EXPECT_NE(std::vector<std::uint8_t>(after.begin(), after.begin() + 32), salt_before);

  ok("lock_vault");
  EXPECT_EQ(err("unlock_vault", pw("old-password")), "解密失败：密码错误");
  EXPECT_EQ(ok("unlock_vault", pw("new-password")), in_memory);
}

// The current password is proven against the file before the unlocked state is looked at.
TEST_F(LifecycleTest, ChangeMasterPasswordWhileLocked) {
  EXPECT_EQ(ok("setup_vault", pw("the-password")), json::array());
  ok("lock_vault");
  auto before = read_bytes(vault_file());
  EXPECT_EQ(err("change_master_password", change("wrong-password", "new-password")), "解密失败：密码错误");
  EXPECT_EQ(err("change_master_password", change("the-password", "new-password")), "密库未解锁");
  EXPECT_EQ(read_bytes(vault_file()), before);
  EXPECT_FALSE(unlocked());
}

// A failed write of the new key's vault keeps the old key in force and the file as it was.
TEST_F(LifecycleTest, ChangeMasterPasswordFailedWriteKeepsOldKey) {
  EXPECT_EQ(ok("setup_vault", pw("the-password")), json::array());
  std::array<std::uint8_t, vault::kKeySize> old_key;
  std::copy_n(state_.vault_state->key.data(), old_key.size(), old_key.begin());
  auto before = read_bytes(vault_file());
  vault::testing::set_file_fault_hook([](vault::testing::FileStep step) {
    return step == vault::testing::FileStep::write ? ENOSPC : 0;
  });
  std::string text = err("change_master_password", change("the-password", "new-password"));
  vault::testing::set_file_fault_hook(nullptr);
  EXPECT_EQ(text, vault::system_error_text(ENOSPC));
  EXPECT_EQ(read_bytes(vault_file()), before);
  ASSERT_TRUE(unlocked());
  EXPECT_TRUE(std::equal(old_key.begin(), old_key.end(), state_.vault_state->key.data()));
  EXPECT_EQ(ok("add_entry", json{{"entry", new_entry("alpha")}})["id"], 1);
  ok("lock_vault");
  EXPECT_EQ(ok("unlock_vault", pw("the-password")).size(), 1u);
}

// Key wiping: every released or replaced key is all zero before its memory goes back.
struct WipeLog {
  static inline std::vector<std::pair<const std::uint8_t*, bool>> calls;
  static void observe(const std::uint8_t* bytes, std::size_t size) {
    bool zero = std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
    calls.emplace_back(bytes, zero);
  }
  // The key at `where` was wiped, and no observed key was left unwiped.
  static bool wiped(const std::uint8_t* where) {
    bool seen = false;
    for (auto [p, zero] : calls) {
      if (!zero) return false;
      seen = seen || p == where;
    }
    return seen;
  }
};

class KeyWipeTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    WipeLog::calls.clear();
    vault::set_key_wipe_observer(&WipeLog::observe);
  }
  void TearDown() override {
    vault::set_key_wipe_observer(nullptr);
    CommandTest::TearDown();
  }
};

TEST_F(KeyWipeTest, LockAndResetWipeTheKey) {
  install_vault();
  unlock_in_memory();
  const std::uint8_t* key = state_.vault_state->key.data();
  ok("lock_vault");
  EXPECT_TRUE(WipeLog::wiped(key));

  unlock_in_memory();
  key = state_.vault_state->key.data();
  WipeLog::calls.clear();
  ok("reset_vault");
  EXPECT_TRUE(WipeLog::wiped(key));

  install_vault();
  unlock_in_memory();
  key = state_.vault_state->key.data();
  WipeLog::calls.clear();
  fs::create_directories(backups());
  write_bytes(backups() / "b.dat", read_bytes(vault_file()));
  ok("restore_vault_backup", json{{"backupPath", (backups() / "b.dat").string()}});
  EXPECT_TRUE(WipeLog::wiped(key));
}

TEST_F(KeyWipeTest, ReplacedKeysAreWiped) {
  // Set-up over an unlocked state whose file was removed from outside replaces the state and its key.
  install_vault();
  unlock_in_memory();
  const std::uint8_t* key = state_.vault_state->key.data();
  fs::remove(vault_file());
  ok("setup_vault", pw("the-password"));
  EXPECT_TRUE(WipeLog::wiped(key));
  EXPECT_FALSE(std::equal(kFixedKey.begin(), kFixedKey.end(), state_.vault_state->key.data()));

  // A change of master password wipes the old key, the proof key and nothing is left unwiped.
  key = state_.vault_state->key.data();
  WipeLog::calls.clear();
  ok("change_master_password", change("the-password", "new-password"));
  EXPECT_TRUE(WipeLog::wiped(key));
  std::set<const std::uint8_t*> distinct;
  for (auto [p, zero] : WipeLog::calls) distinct.insert(p);
  EXPECT_GE(distinct.size(), 2u);  // the state's old key and the proof key

  // A failed unlock wipes the key it derived.
  WipeLog::calls.clear();
  EXPECT_EQ(err("unlock_vault", pw("wrong-password")), "解密失败：密码错误");
  EXPECT_FALSE(WipeLog::calls.empty());
  EXPECT_TRUE(std::all_of(WipeLog::calls.begin(), WipeLog::calls.end(), [](auto c) { return c.second; }));
}

}  // namespace
}  // namespace cindrel::commands::testing
