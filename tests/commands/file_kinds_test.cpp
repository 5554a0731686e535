// What stands where the app keeps its files: a FIFO, folder or socket in place of the vault, its lock, a
// backup or an exported text file, and symbolic links in place of the vault.
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "support.hpp"

namespace cindrel::commands::testing {
namespace {

constexpr const char* kNotRegular = "只能读写普通文件";
constexpr const char* kPassword = "a-password";

json pw(const std::string& password) { return json{{"password", password}}; }

// The fixture's vault is sealed under the key this password derives with the fixed salt, derived once.
vault::VaultKey password_key() {
  static const vault::VaultKey key = vault::derive_key(kPassword, kFixedSalt);
  std::array<std::uint8_t, vault::kKeySize> bytes;
  std::copy(key.bytes().begin(), key.bytes().end(), bytes.begin());
  return vault::VaultKey(bytes);
}

enum class Kind { fifo, folder, socket };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::fifo: return "FIFO";
    case Kind::folder: return "folder";
    case Kind::socket: return "socket";
  }
  return "";
}

void make(Kind kind, const fs::path& path) {
  switch (kind) {
    case Kind::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case Kind::folder:
      fs::create_directory(path);
      break;
    case Kind::socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.native().size(), sizeof address.sun_path) << path;
      std::strcpy(address.sun_path, path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
      ::close(fd);
      break;
    }
  }
}

mode_t file_type(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class FileKindTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    set_fixed_time(1700000000);
  }

  // A vault that kPassword opens, unlocked, and a backup of it.
  void open_vault() {
    fs::create_directories(backups());
    ASSERT_TRUE(vault::write_vault(vault_file(), kFixedSalt, password_key(), one_entry()).ok());
    write_bytes(backups() / "vault-backup-1.dat", read_bytes(vault_file()));
    vault::FileIdentity file;
    auto data = vault::load_vault(vault_file(), password_key(), &file);
    ASSERT_TRUE(data.ok());
    state_.vault_state.emplace(VaultState{data.value(), password_key(), file});
  }

  fs::path text_file() const { return root_ / "out.csv"; }
  // Where an export at the fixed time writes.
  fs::path export_target() const { return backups() / "vault-backup-1700000000.dat"; }
};

// Each odd file in each place, then each command: an answer at once (the watchdog ends the run otherwise),
// a refusal wherever the command would open, lock or replace that file, and a state that goes on working.
TEST_F(FileKindTest, NoCommandWaitsOnAFileThatIsNoRegularFile) {
  Watchdog watchdog(std::chrono::seconds(20));
  enum Outcome { answered, refused, refused_if_folder, text };
  struct Expect {
    Outcome outcome;
    const char* text = nullptr;
  };
  const Expect ok_{answered}, no{refused};
  const Expect exists{text, "密库已存在，请直接解锁"}, locked{text, "密库未解锁"};
  struct Place {
    const char* name;
    bool vault;  // a vault set up and unlocked first
    std::function<fs::path()> where;
  };
  constexpr std::size_t kPlaces = 5;
  const Place places[kPlaces] = {
      {"vault.dat", true, [&] { return vault_file(); }},
      {"vault.lock", true, [&] { return data_dir() / "vault.lock"; }},
      {"vault.lock before set-up", false, [&] { return data_dir() / "vault.lock"; }},
      {"the backup an export writes or a restore reads", true, [&] { return export_target(); }},
      {"an exported text file", true, [&] { return text_file(); }},
  };
  struct Row {
    const char* command;
    std::function<json()> args;
    Expect expect[kPlaces];
  };
  const auto none = [] { return json::object(); };
  const Row rows[] = {
      {"vault_exists", none, {ok_, ok_, ok_, ok_, ok_}},
      {"setup_vault", [] { return pw(kPassword); }, {exists, exists, no, exists, exists}},
      {"unlock_vault", [] { return pw(kPassword); },
       {no, ok_, {text, "密库尚未创建，请先设置主密码"}, ok_, ok_}},
      {"change_master_password",
       [] { return json{{"currentPassword", kPassword}, {"newPassword", "another-password"}}; },
       {no, no, {text, "密库尚未创建"}, ok_, ok_}},
      {"lock_vault", none, {ok_, ok_, ok_, ok_, ok_}},
      // A reset removes whatever is called vault.dat, except a folder, which unlink refuses.
      {"reset_vault", none, {{refused_if_folder}, no, ok_, ok_, ok_}},
      {"get_backup_dir", none, {ok_, ok_, ok_, ok_, ok_}},
      {"export_vault_backup", none, {no, no, {text, "密库尚未创建，无法导出备份"}, no, ok_}},
      {"list_vault_backups", none, {ok_, ok_, ok_, ok_, ok_}},
      {"restore_vault_backup",
       [&] {
         const bool odd_backup = file_type(export_target()) != 0;
         return json{{"backupPath", (odd_backup ? export_target() : backups() / "vault-backup-1.dat").string()}};
       },
       {no, no, no, no, ok_}},
      {"get_entries", none, {ok_, ok_, locked, ok_, ok_}},
      {"add_entry", [] { return json{{"entry", new_entry("second")}}; }, {no, no, locked, ok_, ok_}},
      {"update_entry", [] { return json{{"id", 1}, {"entry", new_entry("renamed")}}; },
       {no, no, locked, ok_, ok_}},
      {"delete_entry", [] { return json{{"id", 1}}; }, {no, no, locked, ok_, ok_}},
      {"generate_password", none, {ok_, ok_, ok_, ok_, ok_}},
      {"write_text_file", [&] { return json{{"path", text_file().string()}, {"content", "a,b\n"}}; },
       {ok_, ok_, ok_, ok_, no}},
  };

  for (std::size_t p = 0; p < kPlaces; ++p) {
    for (Kind kind : {Kind::fifo, Kind::folder, Kind::socket}) {
      for (const Row& row : rows) {
        const std::string what = std::string(row.command) + " with a " + kind_name(kind) + " as " + places[p].name;
        SCOPED_TRACE(what);
        watchdog.at(what);
        fs::remove_all(data_dir());
        fs::remove_all(text_file());
        state_.vault_state.reset();
        if (places[p].vault) {
          open_vault();
        } else {
          fs::create_directories(backups());
          write_bytes(backups() / "vault-backup-1.dat", {1, 2, 3});
        }
        const fs::path odd = places[p].where();
        const auto vault_bytes = places[p].vault ? read_bytes(vault_file()) : std::vector<std::uint8_t>{};
        fs::remove(odd);
        make(kind, odd);
        const mode_t odd_type = file_type(odd);

        const Expect& expect = row.expect[p];
        const std::string refusal = kind == Kind::folder ? vault::system_error_text(EISDIR) : kNotRegular;
        auto reply = call(row.command, row.args().dump());
        ASSERT_TRUE(reply.has_value());
        const bool refuse =
            expect.outcome == refused || (expect.outcome == refused_if_folder && kind == Kind::folder);
        if (refuse) {
          EXPECT_FALSE(reply->ok);
          EXPECT_EQ(reply->payload, refusal);
          EXPECT_EQ(file_type(odd), odd_type) << "refused, yet replaced";
        } else if (expect.outcome == text) {
          EXPECT_FALSE(reply->ok);
          EXPECT_EQ(reply->payload, expect.text);
        } else {
          EXPECT_TRUE(reply->ok) << reply->payload;
        }

        // Nothing is left holding the state: it answers, and once the odd file is gone the vault works.
        auto entries = call("get_entries");
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(entries->ok, unlocked());
        fs::remove_all(odd);
        if (odd == vault_file()) write_bytes(vault_file(), vault_bytes);
        if (unlocked()) ok("add_entry", json{{"entry", new_entry("after")}});
      }
    }
  }
}

// Symbolic links in place of vault.dat: set-up writes where the link leads, also when nothing is there
// yet, and reset removes what it leads to as well as the link; without a link both work on vault.dat.
TEST_F(FileKindTest, LinksInPlaceOfTheVault) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in the data folder (or root) -> target
    fs::path vault;                                          // where the vault must end up
  };
  const fs::path elsewhere = root_ / "elsewhere";
  const Case cases[] = {
      {"no link", {}, data_dir() / "vault.dat"},
      {"absolute target", {{"vault.dat", (elsewhere / "v.dat").string()}}, elsewhere / "v.dat"},
      // Relative to the link's folder, not to the process's.
      {"relative target", {{"vault.dat", "../elsewhere/v.dat"}}, elsewhere / "v.dat"},
      {"a link to a link", {{"vault.dat", "middle"}, {"middle", "../elsewhere/v.dat"}}, elsewhere / "v.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(data_dir());
    fs::create_directories(elsewhere);
    state_.vault_state.reset();
    for (const auto& [name, target] : c.links) fs::create_symlink(target, data_dir() / name);

    EXPECT_EQ(ok("vault_exists"), json(false));
    EXPECT_EQ(ok("setup_vault", pw(kPassword)), json::array());
    EXPECT_EQ(fs::is_symlink(vault_file()), !c.links.empty());
    for (const auto& [name, target] : c.links) EXPECT_EQ(fs::read_symlink(data_dir() / name), target);
    EXPECT_EQ(file_type(c.vault), static_cast<mode_t>(S_IFREG));
    EXPECT_EQ(mode_bits(c.vault), 0600u);
    EXPECT_EQ(fs::file_size(c.vault), 86u);
    // Saves and a fresh unlock go through the same link.
    ok("add_entry", json{{"entry", new_entry("kept")}});
    ok("lock_vault");
    EXPECT_EQ(ok("unlock_vault", pw(kPassword)).size(), 1u);
    EXPECT_EQ(fs::is_symlink(vault_file()), !c.links.empty());

    EXPECT_EQ(ok("reset_vault"), json(nullptr));
    EXPECT_FALSE(fs::exists(c.vault));
    EXPECT_EQ(file_type(vault_file()), 0u) << "the link goes with the vault";
    EXPECT_EQ(ok("vault_exists"), json(false));
    EXPECT_EQ(err("unlock_vault", pw(kPassword)), "密库尚未创建，请先设置主密码");
    // Only what the name vault.dat led to: the link in between stays.
    if (c.links.size() > 1) {
      EXPECT_TRUE(fs::is_symlink(data_dir() / "middle"));
    }
  }
}

// Links in place of the vault that lead to no regular file: a device, a FIFO, a socket, a folder, nothing,
// or a loop. Each traps the user (no unlock, no set-up) until a reset, which removes the link alone and
// never what it leads to; set-up works afterwards.
TEST_F(FileKindTest, ResetRemovesALinkToWhatIsNoFileAndNotWhatItLeadsTo) {
  Watchdog watchdog(std::chrono::seconds(20));
  const fs::path outside = root_ / "outside";
  // A device node of the test's own where it may make one; /dev/null only where nobody could remove it.
  const auto device = [&]() -> std::optional<fs::path> {
    const fs::path node = outside / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) return node;
    if (::geteuid() != 0) return fs::path("/dev/null");
    return std::nullopt;
  };
  struct Case {
    const char* what;
    std::function<std::optional<fs::path>()> target;  // what the last link leads to; nullopt: cannot be made
    std::vector<std::pair<std::string, std::string>> links;  // name in the data folder -> target ("" for it)
  };
  const auto made = [&](Kind kind, const char* name) {
    return [&, kind, name]() -> std::optional<fs::path> {
      make(kind, outside / name);
      return outside / name;
    };
  };
  const Case cases[] = {
      {"a FIFO", made(Kind::fifo, "fifo"), {{"vault.dat", ""}}},
      {"a socket", made(Kind::socket, "sock"), {{"vault.dat", ""}}},
      {"a folder", made(Kind::folder, "dir"), {{"vault.dat", ""}}},
      {"a device", device, {{"vault.dat", ""}}},
      {"nothing", [&] { return std::optional(outside / "missing"); }, {{"vault.dat", ""}}},
      {"a FIFO through a second link", made(Kind::fifo, "fifo"), {{"vault.dat", "middle"}, {"middle", ""}}},
      {"itself", [] { return std::optional<fs::path>(); }, {{"vault.dat", "vault.dat"}}},
      {"a loop of two", [] { return std::optional<fs::path>(); }, {{"vault.dat", "other"}, {"other", "vault.dat"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watchdog.at(c.what);
    fs::remove_all(root_);
    fs::create_directories(data_dir());
    fs::create_directories(outside);
    state_.vault_state.reset();
    const bool loop = c.links.back().second != "";
    const std::optional<fs::path> target = loop ? std::nullopt : c.target();
    if (!loop && !target) {
      GTEST_LOG_(INFO) << "no device node can be made here; skipped";
      continue;
    }
    if (target && fs::is_directory(*target)) write_bytes(*target / "keep", {1});
    for (const auto& [name, to] : c.links) fs::create_symlink(to.empty() ? target->string() : to, data_dir() / name);
    const mode_t target_type = target ? file_type(*target) : 0;

    EXPECT_EQ(ok("reset_vault"), json(nullptr));
    EXPECT_EQ(file_type(vault_file()), 0u) << "the link is gone";
    if (target) {
      EXPECT_EQ(file_type(*target), target_type) << "what it led to is untouched";
      if (target_type == S_IFDIR) {
        EXPECT_EQ(names_in(*target), std::vector<std::string>{"keep"});
      }
    }
    // A link in between is not the app's to remove either.
    if (c.links.size() > 1) {
      EXPECT_TRUE(fs::is_symlink(data_dir() / c.links[1].first));
    }
    EXPECT_EQ(ok("vault_exists"), json(false));
    EXPECT_EQ(ok("setup_vault", pw(kPassword)), json::array());
    EXPECT_EQ(file_type(vault_file()), static_cast<mode_t>(S_IFREG));
    if (file_type(vault_file()) == S_IFREG) {
      EXPECT_EQ(fs::file_size(vault_file()), 86u);
    }
  }
}

}  // namespace
}  // namespace cindrel::commands::testing
