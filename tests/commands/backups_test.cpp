// Export, listing and restore of backups.
#include <sys/stat.h>

#include "commands/files.hpp"
#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

// Two shorthands over CommandTest's ok and err, so each test below names only the command and the
// arguments that vary.
class BackupsTest : public CommandTest {
 protected:
  json backup_list() { return ok("list_vault_backups"); }
  std::string restore_error(const std::string& path) { return err("restore_vault_backup", json{{"backupPath", path}}); }
};

// The folder is only checked after the call, so asking for its path must also create it.
TEST_F(BackupsTest, BackupDirIsCreatedAndNamed) {
  EXPECT_EQ(ok("get_backup_dir"), json(backups().string()));
  EXPECT_TRUE(fs::is_directory(backups()));
}

// With no data folder named, every backup command gives the same "unknown path" text, even a
// restore of "/".
TEST_F(BackupsTest, UnnamedDataFolderFailsEveryBackupCommand) {
  app_.data_dir.reset();
  EXPECT_EQ(err("get_backup_dir"), "unknown path");
  EXPECT_EQ(err("list_vault_backups"), "unknown path");
  EXPECT_EQ(err("restore_vault_backup", json{{"backupPath", "/"}}), "unknown path");
}

TEST_F(BackupsTest, ExportWithoutVaultCreatesNothing) {
  EXPECT_EQ(err("export_vault_backup"), "密库尚未创建，无法导出备份");
  EXPECT_FALSE(fs::exists(backups()));
}

// The name comes from the app's clock and the recorded time from the vault file: clock 1700000000
// gives vault-backup-1700000000.dat, and mtime 1600000100 is carried onto the copy and reported as
// created_at.
TEST_F(BackupsTest, ExportCopiesBytesAndLastWriteTime) {
  install_vault();
  set_mtime(vault_file(), 1600000000);
  set_fixed_time(1700000000);
  fs::path expected = backups() / "vault-backup-1700000000.dat";
  // Works while locked; a second export in the same second replaces the first under the same name.
  EXPECT_EQ(ok("export_vault_backup"), json(expected.string()));
  // The added entry changes the vault's bytes, so the byte comparison below shows that the second
  // export overwrote the first.
  unlock_in_memory();
  ok("add_entry", json{{"entry", new_entry("alpha")}});
  set_mtime(vault_file(), 1600000100);
  EXPECT_EQ(ok("export_vault_backup"), json(expected.string()));

  EXPECT_EQ(listing_order(backups()), std::vector<std::string>{"vault-backup-1700000000.dat"});
  EXPECT_EQ(read_bytes(expected), read_bytes(vault_file()));
  EXPECT_EQ(mtime(expected), 1600000100);
  EXPECT_EQ(mode_bits(expected), 0600u);
  EXPECT_EQ(backup_list(), json::array({json{{"path", expected.string()},
                                             {"name", "vault-backup-1700000000.dat"},
                                             {"created_at", 1600000100}}}));
}

// A clock one second before 1970 fails the export with the time conversion's own text and leaves
// nothing in the folder.
TEST_F(BackupsTest, ExportWithClockBefore1970Fails) {
  install_vault();
  set_fixed_time(-1);
  EXPECT_EQ(err("export_vault_backup"), "second time provided was later than self");
  EXPECT_TRUE(listing_order(backups()).empty());
}

// Backups of one vault write share created_at and keep the folder's order; a later save lists first.
TEST_F(BackupsTest, ListingOrder) {
  install_vault();
  set_mtime(vault_file(), 1500000000);
  std::vector<std::string> exported;
  // Three exports in successive seconds while the vault's mtime stays 1500000000, so all three tie
  // on created_at.
  for (std::int64_t t : {1700000001, 1700000002, 1700000003}) {
    set_fixed_time(t);
    exported.push_back(ok("export_vault_backup").get<std::string>());
  }
  // A later mtime makes the fourth copy the newest, whatever its place in the folder.
  set_mtime(vault_file(), 1500000500);
  set_fixed_time(1700000004);
  std::string newest = ok("export_vault_backup").get<std::string>();

  // Expected: the newest first, then the tied copies in the order the folder itself lists them.
  std::vector<std::string> expected{newest};
  for (const std::string& name : listing_order(backups())) {
    std::string path = (backups() / name).string();
    if (path != newest) expected.push_back(path);
  }
  json listed = backup_list();
  ASSERT_EQ(listed.size(), 4u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i]["path"], expected[i]) << i;
    EXPECT_EQ(listed[i]["created_at"], i == 0 ? 1500000500 : 1500000000);
  }
}

// Only names that end in lowercase ".dat" and have something before it are listed. A folder named
// old.dat counts too.
TEST_F(BackupsTest, ListingKeepsExactlyTheDatExtension) {
  fs::create_directories(backups());
  struct Item {
    std::string name;
    std::int64_t time;
  };
  // Each file gets its own mtime, so the expected order can be read off these numbers.
  const Item files[] = {{"mine.dat", 300}, {"x.DAT", 400}, {".dat", 500}, {"x.dat.old", 600},
                        {"a.b.dat", 200}, {"..dat", 150}, {"dat", 700}, {"x.", 800}, {"old-1969.dat", -100}};
  for (const Item& f : files) {
    write_bytes(backups() / f.name, {1, 2, 3});
    set_mtime(backups() / f.name, f.time);
  }
  fs::create_directory(backups() / "old.dat");
  set_mtime(backups() / "old.dat", 250);
  const std::string bad_name = "caf\xE9-\xFF.dat";  // not UTF-8
  write_bytes(backups() / bad_name, {4});
  set_mtime(backups() / bad_name, 100);

  json listed = backup_list();
  std::vector<std::string> names;
  for (const json& b : listed) names.push_back(b["name"]);
  // Newest first: 300, 250 (the folder), 200, 150, 100, then -100. The non-UTF-8 file is expected
  // under the name vault-backup.dat.
  EXPECT_EQ(names, (std::vector<std::string>{"mine.dat", "old.dat", "a.b.dat", "..dat", "vault-backup.dat",
                                             "old-1969.dat"}));
  EXPECT_EQ(listed[0]["created_at"], 300);
  // Its path is expected with each invalid byte turned into U+FFFD.
  EXPECT_EQ(listed[4]["path"], (backups() / "caf\xEF\xBF\xBD-\xEF\xBF\xBD.dat").string());
  // A time before 1970 is listed last and reported as 0.
  EXPECT_EQ(listed[5]["created_at"], 0);
}

TEST_F(BackupsTest, EmptyAndUnreadableFolders) {
  EXPECT_EQ(backup_list(), json::array());
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  // With no permissions on the folder, listing fails with the system's EACCES text instead of an
  // empty list.
  fs::permissions(backups(), fs::perms::none);
  EXPECT_EQ(err("list_vault_backups"), vault::system_error_text(EACCES));
  fs::permissions(backups(), fs::perms::owner_all);
}

// Paths that do not lie inside the backup folder, or do not exist, leave the vault unlocked.
TEST_F(BackupsTest, RestoreRefusesPathsOutsideTheFolder) {
  install_vault();
  unlock_in_memory();
  fs::create_directories(backups());
  fs::create_directories(data_dir() / "backups2");
  write_bytes(data_dir() / "backups2" / "x.dat", {1});
  write_bytes(data_dir() / "outside.dat", {1});
  // A link inside the folder that leads back to the data folder. A path through it starts with the
  // folder's name but names a file outside.
  fs::create_directory_symlink(data_dir(), backups() / "up");
  auto before = read_bytes(vault_file());

  // backups2 shares the folder's name as a string prefix, so a plain prefix test on the text would
  // let it through.
  const std::string outside[] = {
      (data_dir() / "outside.dat").string(),
      (backups() / ".." / "outside.dat").string(),
      (backups() / ".." / "vault.dat").string(),
      (data_dir() / "backups2" / "x.dat").string(),
      (backups() / "up" / "outside.dat").string(),  // a link out of the folder
      data_dir().string(),
  };
  for (const std::string& path : outside) {
    EXPECT_EQ(restore_error(path), "只能恢复本应用生成的备份文件") << path;
  }
  // A missing file inside the folder gives ENOENT, not the refusal; so does an empty path.
  EXPECT_EQ(restore_error((backups() / "missing.dat").string()), vault::system_error_text(ENOENT));
  EXPECT_EQ(restore_error(""), vault::system_error_text(ENOENT));
  write_bytes(backups() / "real.dat", {1});
  // A NUL inside the path gives EINVAL, even though the part before it names a real backup.
  EXPECT_EQ(restore_error((backups() / "real.dat").string() + std::string(1, '\0') + "x"),
            vault::system_error_text(EINVAL));
  EXPECT_TRUE(unlocked());
  EXPECT_EQ(read_bytes(vault_file()), before);
}

// The folder itself passes the location check, so the vault gets locked before the read fails with
// EISDIR. The vault's bytes are unchanged and no temporary file is left.
TEST_F(BackupsTest, RestoringTheFolderItselfLocksThenFails) {
  install_vault();
  unlock_in_memory();
  auto before = read_bytes(vault_file());
  fs::create_directories(backups());
  EXPECT_EQ(restore_error(backups().string() + "/"), vault::system_error_text(EISDIR));
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(read_bytes(vault_file()), before);
  EXPECT_EQ(names_in(data_dir()), (std::vector<std::string>{"backups", "vault.dat", "vault.lock"}));
}

TEST_F(BackupsTest, RestoreReplacesTheVaultFileWithAnyFileBelowTheFolder) {
  vault::VaultData old_data;
  old_data.entries.push_back(stored_entry(1, "from-backup", 9));
  old_data.next_id = 2;
  install_vault(old_data);
  set_mtime(vault_file(), 1600000000);
  set_fixed_time(1700000000);
  std::string path = ok("export_vault_backup").get<std::string>();

  unlock_in_memory(old_data);
  ok("add_entry", json{{"entry", new_entry("after-backup")}});
  ASSERT_EQ(file_data().entries.size(), 2u);

  // Reached through "." and ".." components that stay inside.
  fs::create_directories(backups() / "sub");
  // sub/.. and . wind back into the folder, so this resolves to the exported copy and is accepted.
  std::string winding = (backups() / "sub" / ".." / "." / fs::path(path).filename()).string();
  EXPECT_EQ(ok("restore_vault_backup", json{{"backupPath", winding}}), json(nullptr));
  EXPECT_FALSE(unlocked());
  EXPECT_EQ(read_bytes(vault_file()), read_bytes(path));
  EXPECT_EQ(file_data(), old_data);
  // The restored vault keeps mode 0600, whatever mode the source file has.
  EXPECT_EQ(mode_bits(vault_file()), 0600u);

  // Anything below the folder is accepted and copied unexamined; the next unlock finds out.
  write_bytes(backups() / "sub" / "notes.txt", {'h', 'i'});
  EXPECT_EQ(ok("restore_vault_backup", json{{"backupPath", (backups() / "sub" / "notes.txt").string()}}),
            json(nullptr));
  EXPECT_EQ(read_bytes(vault_file()), (std::vector<std::uint8_t>{'h', 'i'}));
  // The two copied bytes are no vault, so the next unlock reports the file as corrupt.
  EXPECT_EQ(err("unlock_vault", json{{"password", "abcd"}}), "密库文件损坏");
  // No temporary left behind.
  EXPECT_EQ(names_in(data_dir()), (std::vector<std::string>{"backups", "vault.dat", "vault.lock"}));
}

// Each invalid or truncated sequence becomes U+FFFD (EF BF BD). Valid text, Chinese included,
// passes through unchanged.
TEST(TextConversion, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_TRUE(is_valid_utf8("vault-backup-1.dat"));
  EXPECT_TRUE(is_valid_utf8("备份.dat"));
  // An overlong encoding is rejected.
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // Two bytes of one three-byte sequence, cut short, give a single replacement.
  EXPECT_EQ(lossy_utf8("\xE6\x97"), "\xEF\xBF\xBD");           // one truncated sequence, one replacement
  // F0 cannot be followed by 80, so none of the three bytes starts a valid sequence and each gets
  // its own replacement.
  EXPECT_EQ(lossy_utf8("\xF0\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("备份"), "备份");
}

}  // namespace
}  // namespace cindrel::commands::testing
