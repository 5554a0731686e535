// Matching names, reading arguments and the shell's refusal texts.
#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

// HandlerTest adds nothing to CommandTest, so every helper used below (call, err, ok_raw,
// install_vault, unlock_in_memory) comes from that fixture.
class HandlerTest : public CommandTest {};

// The array holds sixteen names. Each must be recognised on its own, so a failure message names
// the one that was missed.
TEST_F(HandlerTest, OnlyTheSixteenExactNamesAreHandled) {
  const char* names[] = {"vault_exists",        "setup_vault",       "change_master_password",
                         "unlock_vault",        "lock_vault",        "reset_vault",
                         "get_backup_dir",      "export_vault_backup", "list_vault_backups",
                         "restore_vault_backup", "get_entries",      "add_entry",
                         "update_entry",        "delete_entry",      "generate_password",
                         "write_text_file"};
  for (const char* name : names) EXPECT_TRUE(is_command(name)) << name;

  // The vault is installed and unlocked first. If a near-miss name did reach the lock_vault body,
  // the check at the end would find the state locked.
  install_vault();
  unlock_in_memory();
  // Case changes, surrounding spaces, a trailing newline, a prefix, a suffix, the empty name and
  // names from other shell namespaces must all miss. Matching is exact byte equality.
  for (std::string_view name : {"Lock_vault", "LOCK_VAULT", "lock_vault ", " lock_vault", "lock_vault\n", "lock",
                                "lock_vaults", "", "window.close", "clipboard.write_text"}) {
    EXPECT_FALSE(is_command(name)) << name;
    // An unknown name gets an empty optional, not a reply with ok false. The handler declines such
    // a call rather than refusing it.
    EXPECT_FALSE(call(name).has_value()) << name;
  }
  using namespace std::string_view_literals;
  // The sv literal keeps the embedded NUL, making an 11-byte view. A comparison that stopped at
  // the NUL would wrongly accept it as lock_vault.
  EXPECT_FALSE(call("lock_vault\0"sv).has_value());
  // The vault is still unlocked, so none of the near misses ran the lock_vault body.
  EXPECT_TRUE(unlocked());
}

// Each row holds a command name, the raw argument text exactly as the shell sends it, and the
// exact refusal payload.
struct Refusal {
  const char* name;
  const char* args;
  const char* text;
};

// Every refused call leaves the unlocked state and every file as they were, and runs no body.
TEST_F(HandlerTest, RefusedArgumentsAnswerTheShellsTextAndRunNothing) {
  // Rows cover missing keys, keys that differ only in case, wrong JSON kinds and bodies that are
  // not objects. They also cover the u32 bounds: 4294967296 is 2^32, one past the largest u32.
  // Floats are refused even when integral, and 1e2 is reported as 100.0. With several bad keys,
  // the first in the command's own order is named, so currentPassword comes before newPassword.
  const Refusal cases[] = {
      {"setup_vault", "{}", "invalid args `password` for command `setup_vault`: missing required key password"},
      {"setup_vault", "{\"Password\":\"longenough\"}",
       "invalid args `password` for command `setup_vault`: missing required key password"},
      {"unlock_vault", "{\"password\":5}",
       "invalid args `password` for command `unlock_vault`: invalid type: integer `5`, expected a string"},
      {"unlock_vault", "[\"secret\"]", "invalid args `password` for command `unlock_vault`: missing required key password"},
      {"unlock_vault", "not json", "invalid args `password` for command `unlock_vault`: missing required key password"},
      {"unlock_vault", "null", "invalid args `password` for command `unlock_vault`: missing required key password"},
      {"change_master_password", "{}",
       "invalid args `currentPassword` for command `change_master_password`: missing required key currentPassword"},
      {"change_master_password", "{\"currentPassword\":\"abcd\"}",
       "invalid args `newPassword` for command `change_master_password`: missing required key newPassword"},
      {"change_master_password", "{\"currentPassword\":null,\"newPassword\":7}",
       "invalid args `currentPassword` for command `change_master_password`: invalid type: null, expected a string"},
      {"restore_vault_backup", "{\"backupPath\":true}",
       "invalid args `backupPath` for command `restore_vault_backup`: invalid type: boolean `true`, expected a string"},
      {"write_text_file", "{\"path\":[\"a\"],\"content\":\"x\"}",
       "invalid args `path` for command `write_text_file`: invalid type: sequence, expected a string"},
      {"write_text_file", "{\"path\":\"out.txt\",\"content\":{}}",
       "invalid args `content` for command `write_text_file`: invalid type: map, expected a string"},
      {"write_text_file", "{\"path\":\"out.txt\"}",
       "invalid args `content` for command `write_text_file`: missing required key content"},
      {"delete_entry", "{\"id\":4294967296}",
       "invalid args `id` for command `delete_entry`: invalid value: integer `4294967296`, expected u32"},
      {"delete_entry", "{\"id\":-1}", "invalid args `id` for command `delete_entry`: invalid value: integer `-1`, expected u32"},
      {"delete_entry", "{\"id\":2.5}",
       "invalid args `id` for command `delete_entry`: invalid type: floating point `2.5`, expected u32"},
      {"delete_entry", "{\"id\":3.0}",
       "invalid args `id` for command `delete_entry`: invalid type: floating point `3.0`, expected u32"},
      {"delete_entry", "{\"id\":1e2}",
       "invalid args `id` for command `delete_entry`: invalid type: floating point `100.0`, expected u32"},
      {"delete_entry", "{\"id\":\"7\"}", "invalid args `id` for command `delete_entry`: invalid type: string \"7\", expected u32"},
      {"delete_entry", "{\"ID\":1}", "invalid args `id` for command `delete_entry`: missing required key id"},
      {"update_entry", "{\"entry\":{}}", "invalid args `id` for command `update_entry`: missing required key id"},
      {"update_entry", "{\"id\":\"x\"}", "invalid args `id` for command `update_entry`: invalid type: string \"x\", expected u32"},
      {"update_entry", "{\"id\":1}", "invalid args `entry` for command `update_entry`: missing required key entry"},
      {"add_entry", "{}", "invalid args `entry` for command `add_entry`: missing required key entry"},
  };

  // One stored entry with next_id 2 sits in both the file and memory, so any body that ran would
  // change something comparable.
  vault::VaultData data;
  data.entries.push_back(stored_entry(1, "alpha", 5));
  data.next_id = 2;
  install_vault(data);
  unlock_in_memory(data);
  // write_text_file would create this file only if its body ran.
  fs::path out = data_dir() / "out.txt";
  // The file bytes are taken once, so each row is compared against the original rather than
  // against the row before it.
  auto before = read_bytes(vault_file());

  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    auto reply = call(c.name, c.args);
    // A refusal is still a reply: it has a value, ok is false and the payload is the text.
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->payload, c.text);
    EXPECT_EQ(read_bytes(vault_file()), before);
    EXPECT_TRUE(unlocked());
    // The whole VaultData is compared, next_id included.
    EXPECT_EQ(state_.vault_state->data, data);
  }
  // No backup body ran, because the backups folder was never created.
  EXPECT_FALSE(fs::exists(backups()));
  EXPECT_FALSE(fs::exists(out));
}

// The reason for `entry` is the entry reader's own text, whatever the value's kind.
TEST_F(HandlerTest, EntryRefusalsCarryTheReadersReason) {
  install_vault();
  unlock_in_memory();
  auto before = read_bytes(vault_file());
  // This is a valid new entry with one required member removed.
  json without_strength = new_entry("beta");
  without_strength.erase("strength");
  const json values[] = {json(nullptr), json("text"), json(5), without_strength, json::array({"a", "b"})};
  for (const json& value : values) {
    SCOPED_TRACE(value.dump());
    // The expected reason comes from vault::new_entry_from_json itself, so the test follows that
    // reader's wording.
    auto reason = vault::new_entry_from_json(value);
    ASSERT_FALSE(reason.ok());
    for (const char* name : {"add_entry", "update_entry"}) {
      // id 1 is always present, so update_entry's refusal falls on entry rather than id. add_entry
      // ignores the extra member.
      json args{{"id", 1}, {"entry", value}};
      EXPECT_EQ(err(name, args), "invalid args `entry` for command `" + std::string(name) + "`: " + reason.error());
    }
  }
  for (const json& value : {json(nullptr), json("text"), json(5)}) {
    // For null, string and number values, the reader's reason mentions struct NewEntry.
    EXPECT_NE(err("add_entry", json{{"entry", value}}).find("struct NewEntry"), std::string::npos);
  }
  EXPECT_NE(err("add_entry", json{{"entry", without_strength}}).find("strength"), std::string::npos);
  EXPECT_EQ(read_bytes(vault_file()), before);
  // The vault was installed empty with next_id 1, so no add ran and no id was used up.
  EXPECT_TRUE(state_.vault_state->data.entries.empty());
  EXPECT_EQ(state_.vault_state->data.next_id, 1u);
}

TEST_F(HandlerTest, UnrelatedMembersAreIgnored) {
  install_vault();
  unlock_in_memory();
  // Members of wrong kinds that generate_password does not read are ignored rather than refused.
  EXPECT_TRUE(ok_raw("generate_password", R"({"password":1,"id":"x","entry":null})").is_string());
  // The stray password is ignored, and the vault is still locked.
  EXPECT_EQ(ok_raw("lock_vault", R"({"password":"secret"})"), json(nullptr));
  EXPECT_FALSE(unlocked());
  // A command without page arguments runs even when the arguments are no JSON object.
  EXPECT_EQ(ok_raw("vault_exists", "garbage"), json(true));
}

TEST_F(HandlerTest, IdLimitsAreRead) {
  vault::VaultData data;
  // Ids 0 and 4294967295 (u32 max) are the two ends of the accepted range.
  data.entries.push_back(stored_entry(4294967295u, "max", 5));
  data.entries.push_back(stored_entry(0, "zero", 5));
  install_vault(data);
  unlock_in_memory(data);
  EXPECT_EQ(ok_raw("delete_entry", R"({"id":4294967295})"), json(nullptr));
  EXPECT_EQ(ok_raw("delete_entry", R"({"id":0})"), json(nullptr));
  // file_data reads the vault file, so an empty result shows that both deletes were saved, not
  // only applied in memory.
  EXPECT_TRUE(file_data().entries.empty());
}

}  // namespace
}  // namespace cindrel::commands::testing
