#include "vault/store.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindrel::vault {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooShort = "data too short";
constexpr const char* kUnknownPath = "unknown path";
// mkostemp's template: ".<name>" then this, where the X's become ASCII letters and digits.
constexpr std::string_view kTempSuffix = ".tmp-XXXXXX";
constexpr std::size_t kTempRandom = 6;
// From about this size a digest costs more than starting a thread for it.
constexpr std::size_t kHashBesideSync = 256 * 1024;

std::atomic<testing::FileFaultHook> g_fault_hook{nullptr};

// 0, or the errno a test wants this step to fail with.
int injected(testing::FileStep step) {
  auto hook = g_fault_hook.load(std::memory_order_acquire);
  return hook ? hook(step) : 0;
}

// The first bytes of the file: at most limit of them. A file too large to be a vault is refused at once,
// before a salt read costs a key derivation.
Result<std::vector<std::uint8_t>> read_file_prefix(const fs::path& path, std::size_t limit) {
  auto opened = open_regular_file(path, O_RDONLY);
  if (!opened) return Failure{opened.error()};
  const FileDescriptor& fd = opened.value();
  if (reports_more_than(fd.get())) return Failure{kDamaged};
  return read_prefix(fd.get(), limit);
}

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The file's metadata, looked at just now.
void take_metadata(FileIdentity& identity, const struct stat& st) {
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.mtime_ns = nanoseconds(st.st_mtim);
  identity.ctime_ns = nanoseconds(st.st_ctim);
  // File times come from the coarse clock. A time in whole seconds is taken for a file system that keeps
  // no finer ones (some keep two-second steps).
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  const std::int64_t step = identity.ctime_ns % 1000000000 == 0 ? 2000000000 : 1;
  identity.same_tick = identity.ctime_ns + step > nanoseconds(now);
}

// The digest and seal of the file's bytes.
void take_content(FileIdentity& identity, std::span<const std::uint8_t> bytes) {
  if (EVP_Digest(bytes.data(), bytes.size(), identity.sha256.data(), nullptr, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  if (bytes.size() >= identity.seal.size()) {
    const std::size_t head = kSaltSize + kNonceSize;
    std::copy_n(bytes.begin(), head, identity.seal.begin());
    std::copy_n(bytes.end() - kTagSize, kTagSize, identity.seal.begin() + head);
  }
}

bool read_exactly(int fd, std::uint8_t* out, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Whether the file behind fd, of the identity's size, still has its seal.
bool same_seal(int fd, const FileIdentity& identity) {
  std::array<std::uint8_t, kSaltSize + kNonceSize + kTagSize> seal{};
  const std::size_t head = kSaltSize + kNonceSize;
  if (identity.size < static_cast<std::int64_t>(seal.size())) return false;
  return read_exactly(fd, seal.data(), head, 0) &&
         read_exactly(fd, seal.data() + head, kTagSize, static_cast<off_t>(identity.size) - kTagSize) &&
         seal == identity.seal;
}

bool same_metadata(const FileIdentity& identity, const struct stat& st) {
  return identity.device == st.st_dev && identity.inode == st.st_ino && identity.size == st.st_size &&
         identity.mtime_ns == nanoseconds(st.st_mtim) && identity.ctime_ns == nanoseconds(st.st_ctim);
}

struct DigestCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The digest of the whole file behind fd, streamed; nullopt when it cannot be read.
std::optional<std::array<std::uint8_t, 32>> sha256_of_file(int fd) {
  std::unique_ptr<EVP_MD_CTX, DigestCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) std::abort();
  std::uint8_t buf[65536];
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n)) != 1) std::abort();
    offset += n;
  }
  std::array<std::uint8_t, 32> digest{};
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr) != 1) std::abort();
  return digest;
}

// A salt read that came back short.
Result<std::vector<std::uint8_t>> checked_salt(Result<std::vector<std::uint8_t>> read) {
  if (!read) return Failure{read.error()};
  if (read.value().size() < kSaltSize) return Failure{kDamaged};
  return std::move(read).value();
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size, int& err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace testing {
void set_file_fault_hook(FileFaultHook hook) { g_fault_hook.store(hook, std::memory_order_release); }
}  // namespace testing

std::optional<fs::path> resolve_app_data_dir(const std::string& identifier) {
  // Linux counterpart of the roaming application-data folder (XDG base directories).
  const auto absolute = [](const char* value) -> std::optional<fs::path> {
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
  };
  if (auto xdg = absolute(std::getenv("XDG_DATA_HOME"))) return *xdg / identifier;
  if (auto home = absolute(std::getenv("HOME"))) return *home / ".local" / "share" / identifier;
  return std::nullopt;
}

fs::path vault_path(const AppHandle& app) {
  const fs::path dir = app.data_dir ? *app.data_dir : fs::path(".");
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return dir / "vault.dat";
}

std::optional<fs::path> backup_dir_path(const AppHandle& app) {
  if (!app.data_dir) return std::nullopt;
  return *app.data_dir / "backups";
}

Result<fs::path> backup_dir(const AppHandle& app) {
  auto dir = backup_dir_path(app);
  if (!dir) return Failure{kUnknownPath};
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return os_failure(ec.value());
  return *dir;
}

Result<std::vector<std::uint8_t>> read_salt(const fs::path& path) {
  // Only the first 32 bytes matter; every save calls this, so a large vault is not read twice.
  return checked_salt(read_file_prefix(path, kSaltSize));
}

Result<std::vector<std::uint8_t>> read_salt_if_unchanged(const fs::path& path, const FileIdentity& last) {
  auto opened = open_regular_file(path, O_RDONLY);
  if (!opened) return Failure{opened.error()};
  const FileDescriptor& fd = opened.value();
  auto salt = checked_salt(read_prefix(fd.get(), kSaltSize));
  if (!salt) return salt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
  if (same_metadata(last, st)) {
    if (!last.same_tick || same_seal(fd.get(), last)) return salt;
    return Failure{kChangedOutside};
  }
  // Another file, or this one written since: only the very same bytes still carry this key's salt.
  if (last.size != st.st_size) return Failure{kChangedOutside};
  const auto digest = sha256_of_file(fd.get());
  if (!digest || *digest != last.sha256) return Failure{kChangedOutside};
  return salt;
}

Result<VaultData> load_vault(const fs::path& path, const VaultKey& key, FileIdentity* identity) {
  auto opened = open_regular_file(path, O_RDONLY);
  if (!opened) return Failure{opened.error()};
  const FileDescriptor& fd = opened.value();
  // Metadata first: a write that lands while the bytes are read then shows as a change at the next save.
  struct stat st {};
  const bool have_metadata = ::fstat(fd.get(), &st) == 0;
  FileIdentity seen;
  if (have_metadata) take_metadata(seen, st);
  auto read = read_whole(fd.get());
  if (!read) return Failure{read.error()};
  const std::vector<std::uint8_t>& file = read.value();
  if (file.size() <= kSaltSize) return Failure{kDamaged};
  if (file.size() < kSaltSize + kNonceSize) return Failure{kTooShort};
  const std::span<const std::uint8_t> bytes(file);
  auto plain = gcm_open(key.bytes(), bytes.subspan<kSaltSize, kNonceSize>(), bytes.subspan(kSaltSize + kNonceSize));
  if (!plain) return Failure{plain.error()};
  const auto& text = plain.value();
  auto data = parse_vault_document(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  if (data && identity) {
    if (!have_metadata) seen.size = static_cast<std::int64_t>(file.size());
    take_content(seen, file);
    *identity = seen;
  }
  return data;
}

Status write_vault(const fs::path& path, std::span<const std::uint8_t> salt, const VaultKey& key,
                   const VaultData& data, FileIdentity* written, const BeforeRename& before_rename) {
  const std::string document = vault_document(data);
  // Never write what no read would take back.
  if (salt.size() + kNonceSize + document.size() + kTagSize > kMaxVaultFileSize) return Failure{kVaultTooLarge};
  std::array<std::uint8_t, kNonceSize> nonce;
  random_bytes(nonce);
  auto sealed = gcm_seal(key.bytes(), nonce,
                         std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
  if (!sealed) return Failure{sealed.error()};
  std::vector<std::uint8_t> file;
  file.reserve(salt.size() + nonce.size() + sealed.value().size());
  file.insert(file.end(), salt.begin(), salt.end());
  file.insert(file.end(), nonce.begin(), nonce.end());
  file.insert(file.end(), sealed.value().begin(), sealed.value().end());
  return replace_file_atomically(path, file, 0600, written, before_rename);
}

Status save_vault(const fs::path& path, const VaultKey& key, const VaultData& data) {
  auto salt = read_salt(path);
  if (!salt) return Failure{salt.error()};
  return write_vault(path, salt.value(), key, data);
}

fs::path replaced_file(const fs::path& path) {
  // Replace what the name points to, as an in-place write would: a symbolic link stays a link, also one
  // whose file is not there yet. The kernel's own limit on links in a row ends a loop.
  fs::path target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

Status replace_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes, unsigned mode,
                               FileIdentity* written, const BeforeRename& before_rename) {
  const fs::path target = replaced_file(path);
  // An existing file keeps its permissions, as it would with an in-place write. Anything else in its place
  // is left alone: a folder, a FIFO or a socket is nothing this replaces, and a loop of links stays one.
  struct stat st {};
  mode_t file_mode = static_cast<mode_t>(mode & 07777);
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    if (S_ISLNK(st.st_mode)) return os_failure(ELOOP);
    if (!S_ISREG(st.st_mode)) return Failure{kNotRegularFile};
    file_mode = st.st_mode & 07777;
  }

  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  // Until the rename, the temporary goes with every way out of here, an exception included.
  struct Temporary {
    std::string path;
    FileDescriptor fd{-1};
    bool renamed = false;
    ~Temporary() {
      if (fd.get() >= 0 && !renamed) ::unlink(path.c_str());
    }
  } temp{(dir / ("." + target.filename().string() + std::string(kTempSuffix))).string()};

  if (int err = injected(testing::FileStep::create_temp); err != 0) return os_failure(err);
  // mkostemp creates the file 0600, so the content is never readable by others while it is written.
  temp.fd = FileDescriptor(::mkostemp(temp.path.data(), O_CLOEXEC));
  if (temp.fd.get() < 0) return os_failure(errno);
  const int fd = temp.fd.get();

  // The digest of a large file is taken beside its write and sync, which mostly wait on the disk.
  FileIdentity content;
  std::jthread hashing;
  if (written != nullptr) {
    try {
      if (bytes.size() >= kHashBesideSync) hashing = std::jthread([&content, bytes] { take_content(content, bytes); });
    } catch (const std::system_error&) {
    }
    if (!hashing.joinable()) take_content(content, bytes);
  }

  int err = 0;
  if ((err = injected(testing::FileStep::write)) != 0) return os_failure(err);
  if (!write_all(fd, bytes.data(), bytes.size(), err)) return os_failure(err);
  if (::fchmod(fd, file_mode) != 0) return os_failure(errno);
  if ((err = injected(testing::FileStep::sync)) != 0) return os_failure(err);
  if (::fsync(fd) != 0) return os_failure(errno);
  if ((err = injected(testing::FileStep::rename)) != 0) return os_failure(err);
  if (before_rename) {
    if (Status go_on = before_rename(); !go_on) return go_on;
  }
  if (::rename(temp.path.c_str(), target.c_str()) != 0) return os_failure(errno);
  temp.renamed = true;

  // Taken after the rename, which moves the file's ctime. The content is synced and in place, so neither
  // this nor the close can fail in a way the caller should hear of.
  if (written != nullptr) {
    if (hashing.joinable()) hashing.join();
    *written = content;
    written->size = static_cast<std::int64_t>(bytes.size());
    if (::fstat(fd, &st) == 0) take_metadata(*written, st);
  }

  // Make the rename itself durable. The new content is already in place, so a failure here is not
  // reported: the caller must not believe the old file is still there.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return ok_status();
}

void remove_leftover_temporaries(const fs::path& dir, const std::function<bool(std::string_view name)>& is_ours) {
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing);
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name.size() <= 1 + kTempSuffix.size() || name.front() != '.') continue;
    const std::string_view tail = name.substr(name.size() - kTempSuffix.size());
    const std::size_t fixed = kTempSuffix.size() - kTempRandom;
    if (tail.substr(0, fixed) != kTempSuffix.substr(0, fixed)) continue;
    const auto random_char = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (!std::all_of(tail.begin() + fixed, tail.end(), random_char)) continue;
    if (!is_ours(name.substr(1, name.size() - 1 - kTempSuffix.size()))) continue;
    struct stat st {};
    if (::fstatat(dir_fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dir_fd, item->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace cindrel::vault
