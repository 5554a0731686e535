// The entry commands on an unlocked vault (sealed under the fixture's key, so no derivation is needed).
#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

class EntriesTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    set_fixed_time(1700000000);
  }
  void open_vault(const vault::VaultData& data = {}) {
    install_vault(data);
    unlock_in_memory(data);
  }
  json add(const json& entry) { return ok("add_entry", json{{"entry", entry}}); }
};

TEST_F(EntriesTest, LockedVaultRefusesAllFourAndTouchesNoFile) {
  install_vault();
  auto before = read_bytes(vault_file());
  EXPECT_EQ(err("get_entries"), "密库未解锁");
  EXPECT_EQ(err("add_entry", json{{"entry", new_entry("alpha")}}), "密库未解锁");
  EXPECT_EQ(err("update_entry", json{{"id", 1}, {"entry", new_entry("alpha")}}), "密库未解锁");
  EXPECT_EQ(err("delete_entry", json{{"id", 1}}), "密库未解锁");
  EXPECT_EQ(read_bytes(vault_file()), before);
}

TEST_F(EntriesTest, AddReturnsTheEntryAsStoredAndSavesIt) {
  open_vault();
  auto reply = call("add_entry", json{{"entry", new_entry("alpha")}}.dump());
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_EQ(reply->payload,
            R"({"id":1,"icon":"a","bg":"#112233","fg":"#ffffff","name":"alpha","domain":"alpha.example",)"
            R"("user":"me","pass":"pw","strength":3,"rarity":"A","note":null,"group":null,"updated_at":1700000000})");
  json first = json::parse(reply->payload);
  json e = new_entry("beta");
  e["note"] = "";
  e["group"] = "工作";
  e["strength"] = 255;
  e["id"] = 77;  // ignored: the backend issues ids
  e["updated_at"] = 5;
  json second = add(e);
  EXPECT_EQ(second["id"], 2);
  EXPECT_EQ(second["note"], "");
  EXPECT_EQ(second["group"], "工作");
  EXPECT_EQ(second["strength"], 255);
  EXPECT_EQ(second["updated_at"], 1700000000);
  EXPECT_EQ(ok("get_entries"), json::array({first, second}));

  vault::VaultData saved = file_data();
  EXPECT_EQ(saved, state_.vault_state->data);
  EXPECT_EQ(saved.next_id, 3u);
  EXPECT_EQ(saved.entries[1].note, std::optional<std::string>(""));

  ok("delete_entry", json{{"id", 1}});
  ok("delete_entry", json{{"id", 2}});
  EXPECT_EQ(add(new_entry("gamma"))["id"], 3);
  EXPECT_EQ(file_data().entries.size(), 1u);
}

// The last id is issued once; after it nothing is issued again (no wrap to ids in use).
TEST_F(EntriesTest, IdsRunOutWithoutWrapping) {
  vault::VaultData data;
  data.entries.push_back(stored_entry(1, "one", 5));
  data.next_id = 4294967295u;
  open_vault(data);
  EXPECT_EQ(add(new_entry("last"))["id"], 4294967295u);
  EXPECT_EQ(file_data().entries.size(), 2u);
  auto before = read_bytes(vault_file());
  auto memory = state_.vault_state->data;
  EXPECT_EQ(err("add_entry", json{{"entry", new_entry("more")}}), "条目编号已用尽");
  EXPECT_EQ(read_bytes(vault_file()), before);
  EXPECT_EQ(state_.vault_state->data, memory);
  // Still exhausted after a lock and unlock of what was saved.
  ok("lock_vault");
  unlock_in_memory(file_data());
  EXPECT_EQ(err("add_entry", json{{"entry", new_entry("more")}}), "条目编号已用尽");
  EXPECT_EQ(ok("update_entry", json{{"id", 1}, {"entry", new_entry("uno")}})["name"], "uno");
}

TEST_F(EntriesTest, UpdateReplacesFieldsInPlace) {
  vault::VaultData data;
  data.entries = {stored_entry(1, "one", 5), stored_entry(2, "two", 5), stored_entry(2, "twin", 5)};
  data.entries[0].note = "old note";
  data.entries[0].group = "g";
  data.next_id = 3;
  open_vault(data);

  set_fixed_time(1800000000);
  json changed = new_entry("uno", "new-pass");
  changed["group"] = nullptr;
  json updated = ok("update_entry", json{{"id", 1}, {"entry", changed}});
  EXPECT_EQ(updated["id"], 1);
  EXPECT_EQ(updated["name"], "uno");
  EXPECT_EQ(updated["pass"], "new-pass");
  EXPECT_EQ(updated["note"], nullptr);
  EXPECT_EQ(updated["group"], nullptr);
  EXPECT_EQ(updated["updated_at"], 1800000000);

  // Only the first of two entries sharing an id changes; order stays.
  ok("update_entry", json{{"id", 2}, {"entry", new_entry("deux")}});
  auto saved = file_data();
  ASSERT_EQ(saved.entries.size(), 3u);
  EXPECT_EQ(saved.entries[0].name, "uno");
  EXPECT_EQ(saved.entries[1].name, "deux");
  EXPECT_EQ(saved.entries[2].name, "twin");
  EXPECT_EQ(saved.entries[2].updated_at, 5u);

  // delete removes every entry with the id.
  ok("delete_entry", json{{"id", 2}});
  EXPECT_EQ(file_data().entries.size(), 1u);
}

TEST_F(EntriesTest, MissingIdsChangeNothingOrJustRewrite) {
  vault::VaultData data;
  data.entries = {stored_entry(1, "one", 5)};
  data.next_id = 2;
  open_vault(data);
  auto before = read_bytes(vault_file());
  EXPECT_EQ(err("update_entry", json{{"id", 9}, {"entry", new_entry("x")}}), "条目不存在");
  EXPECT_EQ(read_bytes(vault_file()), before);
  EXPECT_EQ(state_.vault_state->data, data);

  // Deleting an unknown id is no failure and still rewrites the file with a fresh nonce.
  EXPECT_EQ(ok("delete_entry", json{{"id", 9}}), json(nullptr));
  auto after = read_bytes(vault_file());
  EXPECT_NE(after, before);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 32, after.begin()));
  EXPECT_EQ(file_data(), data);
}

TEST_F(EntriesTest, ClockBefore1970GivesTimeZero) {
  open_vault();
  set_fixed_time(-5);
  EXPECT_EQ(add(new_entry("alpha"))["updated_at"], 0);
  set_fixed_time(100);
  add(new_entry("beta"));
  set_fixed_time(-1);
  EXPECT_EQ(ok("update_entry", json{{"id", 2}, {"entry", new_entry("b")}})["updated_at"], 0);
}

// A vault file removed from outside: the change stays in memory, is reported, and is lost on lock.
TEST_F(EntriesTest, FailedSaveKeepsTheChangeInMemoryUntilLock) {
  open_vault();
  auto original = read_bytes(vault_file());
  fs::remove(vault_file());
  std::string text = err("add_entry", json{{"entry", new_entry("alpha")}});
  EXPECT_EQ(text, vault::system_error_text(ENOENT));
  EXPECT_FALSE(fs::exists(vault_file()));
  json listed = ok("get_entries");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "alpha");

  EXPECT_EQ(err("update_entry", json{{"id", 1}, {"entry", new_entry("alpha2")}}), text);
  EXPECT_EQ(err("delete_entry", json{{"id", 7}}), text);
  EXPECT_EQ(ok("get_entries")[0]["name"], "alpha2");
  EXPECT_EQ(state_.vault_state->data.next_id, 2u);

  // The next successful save writes everything held in memory.
  write_bytes(vault_file(), original);
  add(new_entry("beta"));
  EXPECT_EQ(file_data().entries.size(), 2u);

  // Without such a save, a lock discards the change.
  fs::remove(vault_file());
  err("add_entry", json{{"entry", new_entry("gamma")}});
  write_bytes(vault_file(), original);
  ok("lock_vault");
  EXPECT_TRUE(file_data().entries.empty());
}

TEST_F(EntriesTest, ShortVaultFileFailsTheSave) {
  open_vault();
  write_bytes(vault_file(), std::vector<std::uint8_t>(31, 1));
  EXPECT_EQ(err("delete_entry", json{{"id", 1}}), "密库文件损坏");
  EXPECT_EQ(fs::file_size(vault_file()), 31u);
}

}  // namespace
}  // namespace cindrel::commands::testing
