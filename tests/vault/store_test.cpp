#include "vault/store.hpp"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.hpp"

namespace cindrel::vault {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;

constexpr const char* kDamaged = "密库文件损坏";
constexpr const char* kWrong = "解密失败：密码错误";

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "cindrel-vault-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

VaultKey fixed_key(std::uint8_t seed) {
  std::array<std::uint8_t, kKeySize> raw;
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(seed + i);
  return VaultKey(raw);
}

std::vector<std::uint8_t> fixed_salt() {
  std::vector<std::uint8_t> salt(kSaltSize);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(0xa0 + i);
  return salt;
}

VaultData sample_data() {
  VaultData data;
  Entry e;
  e.id = 1;
  e.icon = "G";
  e.bg = "#24292e";
  e.fg = "#ffffff";
  e.name = "GitHub";
  e.domain = "github.com";
  e.user = "me";
  e.pass = "hunter2";
  e.strength = 2;
  e.rarity = "B";
  e.group = "\xe5\xb7\xa5\xe4\xbd\x9c";
  e.updated_at = 1700000000;
  data.entries.push_back(e);
  data.next_id = 2;
  return data;
}

class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path vault = dir.path() / "vault.dat";
};

TEST_F(StoreTest, FileLengthTable) {
  const VaultKey key = fixed_key(1);
  struct Row {
    std::size_t length;
    const char* salt_result;  // null: the first 32 bytes come back
    const char* load_result;
  };
  const Row rows[] = {
      {0, kDamaged, kDamaged},   {31, kDamaged, kDamaged},   {32, nullptr, kDamaged}, {33, nullptr, "data too short"},
      {43, nullptr, "data too short"}, {44, nullptr, kWrong}, {59, nullptr, kWrong},  {60, nullptr, kWrong},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    std::vector<std::uint8_t> bytes(row.length);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 3);
    write_file(vault, bytes);
    auto salt = read_salt(vault);
    if (row.salt_result) {
      ASSERT_FALSE(salt.ok());
      EXPECT_EQ(salt.error(), row.salt_result);
    } else {
      ASSERT_TRUE(salt.ok());
      EXPECT_EQ(salt.value(), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32));
    }
    auto loaded = load_vault(vault, key);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), row.load_result);
  }

  // 60 bytes whose tag is the right one for an empty document: the document reader speaks.
  std::vector<std::uint8_t> file = fixed_salt();
  const std::array<std::uint8_t, kNonceSize> nonce{1, 2, 3};
  auto sealed = gcm_seal(key.bytes(), nonce, std::span<const std::uint8_t>());
  ASSERT_TRUE(sealed.ok());
  file.insert(file.end(), nonce.begin(), nonce.end());
  file.insert(file.end(), sealed.value().begin(), sealed.value().end());
  ASSERT_EQ(file.size(), 60u);
  write_file(vault, file);
  auto loaded = load_vault(vault, key);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "EOF while parsing a value at line 1 column 0");
}

TEST_F(StoreTest, NewVaultFileLayout) {
  const VaultKey key = fixed_key(2);
  const auto salt = fixed_salt();
  ASSERT_TRUE(write_vault(vault, salt, key, VaultData{}).ok());
  const auto first = read_file(vault);
  ASSERT_EQ(first.size(), 86u);
  EXPECT_TRUE(std::equal(salt.begin(), salt.end(), first.begin()));
  EXPECT_EQ(fs::status(vault).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto loaded = load_vault(vault, key);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), VaultData{});

  // Same data, same salt: a fresh nonce, so nonce, ciphertext and tag all differ.
  ASSERT_TRUE(write_vault(vault, salt, key, VaultData{}).ok());
  const auto second = read_file(vault);
  ASSERT_EQ(second.size(), 86u);
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 32, second.begin()));
  EXPECT_FALSE(std::equal(first.begin() + 32, first.begin() + 44, second.begin() + 32));
  EXPECT_FALSE(std::equal(first.begin() + 44, first.begin() + 70, second.begin() + 44));
  EXPECT_FALSE(std::equal(first.begin() + 70, first.end(), second.begin() + 70));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vault.dat"});
}

TEST_F(StoreTest, SaveKeepsTheSaltAndNeedsAFile) {
  const VaultKey key = fixed_key(3);
  auto missing = save_vault(vault, key, sample_data());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(vault));

  const auto salt = fixed_salt();
  ASSERT_TRUE(write_vault(vault, salt, key, VaultData{}).ok());
  ASSERT_TRUE(save_vault(vault, key, sample_data()).ok());
  EXPECT_EQ(read_salt(vault).value(), salt);
  EXPECT_EQ(load_vault(vault, key).value(), sample_data());

  write_file(vault, std::vector<std::uint8_t>(20, 1));
  auto short_file = save_vault(vault, key, sample_data());
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error(), kDamaged);
  EXPECT_EQ(read_file(vault).size(), 20u);
}

// A write within the clock tick in which the file was last looked at leaves its times unchanged: only the
// seal then tells another vault from this one.
TEST_F(StoreTest, ChangesWithinOneTickAreToldByTheSeal) {
  const VaultKey key = fixed_key(7);
  FileIdentity last;
  ASSERT_TRUE(write_vault(vault, fixed_salt(), key, sample_data(), &last).ok());
  const auto ours = read_file(vault);
  const fs::path side = dir.path() / "side.dat";
  ASSERT_TRUE(write_vault(side, fixed_salt(), key, sample_data()).ok());
  const auto theirs = read_file(side);
  ASSERT_EQ(theirs.size(), ours.size());

  // Overwrites the file in place and makes `last` describe the times it has now.
  const auto rewrite = [&](const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(vault.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(vault.c_str(), &st), 0);
    ASSERT_EQ(last.inode, st.st_ino);
    last.mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    last.ctime_ns = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  };
  rewrite(theirs);
  last.same_tick = false;
  EXPECT_TRUE(read_salt_if_unchanged(vault, last).ok());  // what the times alone would say
  last.same_tick = true;
  auto refused = read_salt_if_unchanged(vault, last);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kChangedOutside);

  rewrite(ours);
  auto salt = read_salt_if_unchanged(vault, last);
  ASSERT_TRUE(salt.ok()) << salt.error();
  EXPECT_EQ(salt.value(), fixed_salt());

  // A state that never read a file saves over none.
  EXPECT_EQ(read_salt_if_unchanged(vault, FileIdentity{}).error(), kChangedOutside);
}

// What a write says it wrote is what a read of the file finds, for a small vault and for one whose digest
// is taken beside the sync.
TEST_F(StoreTest, WrittenAndReadIdentitiesAgree) {
  const VaultKey key = fixed_key(8);
  VaultData big = sample_data();
  big.entries[0].note = std::string(512 * 1024, 'n');
  for (const VaultData& data : {sample_data(), big}) {
    FileIdentity written, read;
    ASSERT_TRUE(write_vault(vault, fixed_salt(), key, data, &written).ok());
    ASSERT_TRUE(load_vault(vault, key, &read).ok());
    const auto bytes = read_file(vault);
    EXPECT_EQ(written.size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(written.inode, read.inode);
    EXPECT_EQ(written.ctime_ns, read.ctime_ns);
    EXPECT_EQ(written.sha256, read.sha256);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 44, written.seal.begin()));
    EXPECT_TRUE(std::equal(bytes.end() - 16, bytes.end(), written.seal.begin() + 44));
    EXPECT_EQ(written.seal, read.seal);
  }
}

TEST_F(StoreTest, UnreadableFilesGiveTheSystemText) {
  const VaultKey key = fixed_key(4);
  EXPECT_EQ(read_salt(vault).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(load_vault(vault, key).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_salt(dir.path()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(load_vault(dir.path(), key).error(), "Is a directory (os error 21)");
  auto into_missing_folder = write_vault(dir.path() / "nope" / "vault.dat", fixed_salt(), key, VaultData{});
  ASSERT_FALSE(into_missing_folder.ok());
  EXPECT_EQ(into_missing_folder.error(), "No such file or directory (os error 2)");
}

// "vault.lock" removed or replaced from outside: a lock on the old file holds nobody back any more, so a
// take that waited on it, and a holder that renews, move to the file the name holds now.
TEST_F(StoreTest, LockFollowsTheFileItsNameHolds) {
  using namespace std::chrono_literals;
  const fs::path lock_file = dir.path() / "vault.lock";
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"removed", [&] { fs::remove(lock_file); }},
      {"replaced",
       [&] {
         write_file(dir.path() / "new", {});
         fs::rename(dir.path() / "new", lock_file);
       }},
  };
  // Whether a take on another thread still waits a moment after `held` has been let go of or not.
  const auto take_waits = [&](std::function<void()> let_go, std::function<void()> then) {
    std::atomic<bool> taken = false;
    std::thread waiter([&] {
      auto lock = VaultLock::take(vault);
      EXPECT_TRUE(lock.ok());
      taken = true;
    });
    std::this_thread::sleep_for(50ms);  // opened the file and waits for it, as a rule
    let_go();
    std::this_thread::sleep_for(50ms);
    const bool waited = !taken;
    then();
    waiter.join();
    return waited;
  };
  for (const auto& [what, change_ref] : changes) {
    SCOPED_TRACE(what);
    const std::function<void()>& change = change_ref;  // a binding that lambdas may capture
    auto first = VaultLock::take(vault);
    ASSERT_TRUE(first.ok());
    std::optional<VaultLock> third;
    EXPECT_TRUE(take_waits(
        [&] {
          change();
          auto lock = VaultLock::take(vault);  // the new file, which nobody holds yet
          ASSERT_TRUE(lock.ok());
          third.emplace(std::move(lock).value());
          auto drop = std::move(first).value();
        },
        [&] { third.reset(); }));

    auto holder = VaultLock::take(vault);
    ASSERT_TRUE(holder.ok());
    change();
    auto renewed = holder.value().renew();
    ASSERT_TRUE(renewed.ok());
    EXPECT_TRUE(renewed.value());
    EXPECT_FALSE(holder.value().renew().value());
    bool held_after_renew = take_waits([] {}, [&] { auto drop = std::move(holder).value(); });
    EXPECT_TRUE(held_after_renew);
  }
}

// What the app reads as a vault has a ceiling: a file that reports more, or whose bytes go on past it
// while reporting nothing (a procfs file), is damaged, and no read holds more than the ceiling.
TEST_F(StoreTest, ReadsStopAtTheCeiling) {
  const auto sparse = [&](std::uintmax_t size) {
    write_file(vault, {});
    fs::resize_file(vault, size);
    return vault;
  };
  const auto of_size = [&](std::size_t size) {
    write_file(vault, std::vector<std::uint8_t>(size, 7));
    return vault;
  };
  // Reports size 0, yet reads on for as long as the address space: eight bytes a page.
  const fs::path endless = "/proc/self/pagemap";
  struct Row {
    const char* what;
    std::function<fs::path()> file;
    std::size_t ceiling;
    std::optional<std::size_t> read;  // nullopt: refused as damaged
  };
  const Row rows[] = {
      {"empty", [&] { return of_size(0); }, 100, 0},
      {"at the ceiling", [&] { return of_size(100); }, 100, 100},
      {"one byte over", [&] { return of_size(101); }, 100, std::nullopt},
      {"a chunk and more under it", [&] { return of_size(200000); }, 300000, 200000},
      {"sparse, one byte over the real ceiling", [&] { return sparse(kMaxVaultFileSize + 1); }, kMaxVaultFileSize,
       std::nullopt},
      {"sparse, 1 TiB", [&] { return sparse(std::uintmax_t{1} << 40); }, kMaxVaultFileSize, std::nullopt},
      {"endless", [&] { return endless; }, 1 << 20, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto fd = open_regular_file(row.file(), O_RDONLY);
    ASSERT_TRUE(fd.ok()) << fd.error();
    auto read = read_whole(fd.value().get(), row.ceiling);
    if (row.read) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read.value().size(), *row.read);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), kDamaged);
    }
  }

  // The store's own reads, at the real ceiling. The salt read refuses a file that reports too much before
  // any key is derived for it; one that reports nothing shows only when it is read whole.
  const VaultKey key = fixed_key(1);
  for (std::uintmax_t size : {std::uintmax_t{kMaxVaultFileSize} + 1, std::uintmax_t{1} << 40}) {
    SCOPED_TRACE(size);
    sparse(size);
    EXPECT_EQ(read_salt(vault).error(), kDamaged);
    EXPECT_EQ(load_vault(vault, key).error(), kDamaged);
  }
  fs::remove(vault);
  fs::create_symlink(endless, vault);
  EXPECT_TRUE(read_salt(vault).ok());
  EXPECT_EQ(load_vault(vault, key).error(), kDamaged);
}

// Nothing is written that no read would take back: a vault that outgrows the ceiling is not saved.
TEST_F(StoreTest, NoVaultIsWrittenPastTheCeiling) {
  const VaultKey key = fixed_key(1);
  ASSERT_TRUE(write_vault(vault, fixed_salt(), key, sample_data()).ok());
  const auto before = read_file(vault);
  VaultData big = sample_data();
  big.entries[0].note = std::string(kMaxVaultFileSize, 'n');
  auto written = write_vault(vault, fixed_salt(), key, big);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), kVaultTooLarge);
  EXPECT_EQ(read_file(vault), before);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vault.dat"});

  // Just under it, a vault is written and read back whole.
  const std::size_t document_room = kMaxVaultFileSize - kSaltSize - kNonceSize - kTagSize;
  big.entries[0].note = std::string(document_room - (vault_document(sample_data()).size() - 4) - 2, 'n');
  ASSERT_EQ(vault_document(big).size(), document_room);
  ASSERT_TRUE(write_vault(vault, fixed_salt(), key, big).ok());
  EXPECT_EQ(fs::file_size(vault), kMaxVaultFileSize);
  auto loaded = load_vault(vault, key);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().entries[0].note, big.entries[0].note);
}

// A lock that another holds for good is given up on after the wait, with its own text; once let go, it is
// taken at once.
TEST_F(StoreTest, LockWaitsABoundedTime) {
  using namespace std::chrono_literals;
  testing::set_lock_wait(200ms);
  auto held = VaultLock::take(vault);
  ASSERT_TRUE(held.ok());
  // flock locks belong to the open file: another open of the same file is another holder.
  const auto start = std::chrono::steady_clock::now();
  auto second = VaultLock::take(vault);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), kVaultInUse);
  EXPECT_GE(waited, 200ms);
  { auto drop = std::move(held).value(); }
  EXPECT_TRUE(VaultLock::take(vault).ok());
  testing::set_lock_wait(0ms);
}

TEST(SystemErrorText, MessageThenCode) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(ENOSPC), "No space left on device (os error 28)");
  EXPECT_EQ(system_error_text(9999), "Unknown error 9999 (os error 9999)");
}

// A vault sealed under a real password; the derivation runs once per test process.
class PasswordVault : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "correct horse battery staple";
  static void SetUpTestSuite() { key_ = new VaultKey(derive_key(kPassword, fixed_salt())); }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(write_vault(vault, fixed_salt(), *key_, sample_data()).ok());
    original = read_file(vault);
  }
  // The file on disk is the one written in SetUp and opens with the password.
  void expect_original_intact() {
    EXPECT_EQ(read_file(vault), original);
    auto salt = read_salt(vault);
    ASSERT_TRUE(salt.ok());
    auto loaded = load_vault(vault, *key_);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.value(), sample_data());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vault.dat"});
  }

  static inline VaultKey* key_ = nullptr;
  TempDir dir;
  fs::path vault = dir.path() / "vault.dat";
  std::vector<std::uint8_t> original;
};

TEST_F(PasswordVault, WrongPasswordIsRefusedAndChangesNothing) {
  auto salt = read_salt(vault);
  ASSERT_TRUE(salt.ok());
  const VaultKey wrong = derive_key("correct horse battery stapl", salt.value());
  auto loaded = load_vault(vault, wrong);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), kWrong);
  expect_original_intact();
}

TEST_F(PasswordVault, AnyChangedByteIsRefused) {
  for (std::size_t offset = 0; offset < original.size(); ++offset) {
    SCOPED_TRACE(offset);
    auto changed = original;
    changed[offset] ^= 0x01;
    write_file(vault, changed);
    // As an unlock does it: the key comes from the salt in the (changed) file.
    auto salt = read_salt(vault);
    ASSERT_TRUE(salt.ok());
    auto loaded = offset < kSaltSize ? load_vault(vault, derive_key(kPassword, salt.value())) : load_vault(vault, *key_);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), kWrong);
  }
}

// Fault injection: whichever step of the replacement fails, the old vault stays whole and no temporary
// file is left behind.
struct Fault {
  static inline testing::FileStep step{};
  static inline int errnum = 0;
  static int hook(testing::FileStep s) { return s == step ? errnum : 0; }
};

TEST_F(PasswordVault, FailedReplacementLeavesTheOldVault) {
  const struct {
    testing::FileStep step;
    int errnum;
    const char* text;
  } faults[] = {
      {testing::FileStep::create_temp, EACCES, "Permission denied (os error 13)"},
      {testing::FileStep::write, ENOSPC, "No space left on device (os error 28)"},
      {testing::FileStep::sync, EIO, "Input/output error (os error 5)"},
      {testing::FileStep::rename, EXDEV, "Invalid cross-device link (os error 18)"},
  };
  VaultData changed = sample_data();
  changed.entries[0].pass = "new password";
  for (const auto& f : faults) {
    SCOPED_TRACE(f.text);
    Fault::step = f.step;
    Fault::errnum = f.errnum;
    testing::set_file_fault_hook(&Fault::hook);
    auto status = write_vault(vault, fixed_salt(), *key_, changed);
    testing::set_file_fault_hook(nullptr);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), f.text);
    expect_original_intact();
  }
  ASSERT_TRUE(write_vault(vault, fixed_salt(), *key_, changed).ok());
  EXPECT_EQ(load_vault(vault, *key_).value(), changed);
}

// A real short write: the file-size limit stops the temporary file part-way, as a full disk would.
TEST_F(PasswordVault, ShortWriteLeavesTheOldVault) {
  VaultData big = sample_data();
  big.entries[0].note = std::string(64 * 1024, 'n');
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto status = write_vault(vault, fixed_salt(), *key_, big);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "File too large (os error 27)");
  expect_original_intact();
}

// Without root, a folder without write permission cannot take the temporary file.
TEST_F(PasswordVault, ReadOnlyFolderLeavesTheOldVault) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto status = write_vault(vault, fixed_salt(), *key_, VaultData{});
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Permission denied (os error 13)");
  expect_original_intact();
}

TEST_F(StoreTest, ReplacementKeepsLinksAndPermissions) {
  const VaultKey key = fixed_key(5);
  const fs::path real = dir.path() / "real.dat";
  write_file(real, {1, 2, 3});
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, vault);
  ASSERT_TRUE(write_vault(vault, fixed_salt(), key, VaultData{}).ok());
  EXPECT_TRUE(fs::is_symlink(vault));
  EXPECT_EQ(read_file(real).size(), 86u);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const std::vector<std::uint8_t> text = bytes_of("site,user,pass\n");
  ASSERT_TRUE(replace_file_atomically(dir.path() / "export.csv", text, 0644).ok());
  EXPECT_EQ(read_file(dir.path() / "export.csv"), text);
  EXPECT_EQ(fs::status(dir.path() / "export.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // A folder in the way is refused, not replaced.
  fs::create_directory(dir.path() / "folder");
  auto status = replace_file_atomically(dir.path() / "folder", text);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int failing_bytes(unsigned char*, int) { return 0; }
int failing_status() { return 0; }
const RAND_METHOD kFailingRandom = {nullptr, failing_bytes, nullptr, nullptr, failing_bytes, failing_status};

TEST_F(StoreTest, FailingRandomSourceEndsTheProcessBeforeAnyWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const VaultKey key = fixed_key(6);
  EXPECT_DEATH(
      {
        RAND_set_rand_method(&kFailingRandom);
        (void)write_vault(vault, fixed_salt(), key, VaultData{});
      },
      "random source failed");
  EXPECT_TRUE(names_in(dir.path()).empty());
}
#pragma GCC diagnostic pop

// The locations. Environment changes are undone so that the other tests see the real one.
class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  TempDir dir;
};

TEST_F(Environment, DataFolderFollowsXdg) {
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(resolve_app_data_dir(kIdentifier), fs::path("/xdg/data/com.brassfen.cindrel"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(resolve_app_data_dir(kIdentifier), fs::path("/home/someone/.local/share/com.brassfen.cindrel"));
  ::setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(resolve_app_data_dir(kIdentifier), fs::path("/home/someone/.local/share/com.brassfen.cindrel"));
  ::setenv("XDG_DATA_HOME", "relative/dir", 1);
  EXPECT_EQ(resolve_app_data_dir(kIdentifier), fs::path("/home/someone/.local/share/com.brassfen.cindrel"));
  ::unsetenv("HOME");
  EXPECT_EQ(resolve_app_data_dir(kIdentifier), std::nullopt);
}

TEST_F(Environment, VaultAndBackupLocations) {
  const fs::path data = dir.path() / "share" / kIdentifier;
  const AppHandle app{data};
  EXPECT_EQ(vault_path(app), data / "vault.dat");
  EXPECT_TRUE(fs::is_directory(data));  // created as a side effect
  auto backups = backup_dir(app);
  ASSERT_TRUE(backups.ok());
  EXPECT_EQ(backups.value(), data / "backups");
  EXPECT_TRUE(fs::is_directory(data / "backups"));
  EXPECT_TRUE(backup_dir(app).ok());  // an existing folder is fine

  // No nameable folder: the working directory for the vault, no backup folder at all.
  const AppHandle nowhere{std::nullopt};
  EXPECT_EQ(vault_path(nowhere), fs::path(".") / "vault.dat");
  auto none = backup_dir(nowhere);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "unknown path");

  // A file standing where the folder should be.
  const fs::path blocked = dir.path() / "blocked";
  write_file(blocked, {1});
  const AppHandle blocked_app{blocked};
  EXPECT_EQ(vault_path(blocked_app), blocked / "vault.dat");
  auto blocked_backups = backup_dir(blocked_app);
  ASSERT_FALSE(blocked_backups.ok());
  EXPECT_NE(blocked_backups.error().find(" (os error "), std::string::npos) << blocked_backups.error();
  EXPECT_EQ(read_salt(vault_path(blocked_app)).error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace cindrel::vault
