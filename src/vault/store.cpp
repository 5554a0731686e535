#include "vault/store.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindrel::vault {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDamaged = "密库文件损坏";
constexpr const char* kTooShort = "data too short";
constexpr const char* kUnknownPath = "unknown path";

std::atomic<testing::FileFaultHook> g_fault_hook{nullptr};

// 0, or the errno a test wants this step to fail with.
int injected(testing::FileStep step) {
  auto hook = g_fault_hook.load(std::memory_order_acquire);
  return hook ? hook(step) : 0;
}

Failure os_failure(int errnum) { return Failure{system_error_text(errnum)}; }

// Reads the file from its start, at most limit bytes.
Result<std::vector<std::uint8_t>> read_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
  }
  std::uint8_t buf[65536];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_failure(err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
  return read_file(path, std::numeric_limits<std::size_t>::max());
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

std::string system_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r: returns the message, which may or may not live in buf.
  const char* message = ::strerror_r(errnum, buf, sizeof buf);
  std::string text(message ? message : "Unknown error");
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(errnum) + ")";
}

fs::path vault_path(const AppHandle& app) {
  const fs::path dir = app.data_dir ? *app.data_dir : fs::path(".");
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return dir / "vault.dat";
}

Result<fs::path> backup_dir(const AppHandle& app) {
  if (!app.data_dir) return Failure{kUnknownPath};
  fs::path dir = *app.data_dir / "backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return os_failure(ec.value());
  return dir;
}

Result<std::vector<std::uint8_t>> read_salt(const fs::path& path) {
  // Only the first 32 bytes matter; every save calls this, so a large vault is not read twice.
  auto salt = read_file(path, kSaltSize);
  if (!salt) return Failure{salt.error()};
  if (salt.value().size() < kSaltSize) return Failure{kDamaged};
  return std::move(salt).value();
}

Result<VaultData> load_vault(const fs::path& path, const VaultKey& key) {
  auto read = read_whole_file(path);
  if (!read) return Failure{read.error()};
  const std::vector<std::uint8_t>& file = read.value();
  if (file.size() <= kSaltSize) return Failure{kDamaged};
  if (file.size() < kSaltSize + kNonceSize) return Failure{kTooShort};
  const std::span<const std::uint8_t> bytes(file);
  auto plain = gcm_open(key.bytes(), bytes.subspan<kSaltSize, kNonceSize>(), bytes.subspan(kSaltSize + kNonceSize));
  if (!plain) return Failure{plain.error()};
  const auto& text = plain.value();
  return parse_vault_document(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

Status write_vault(const fs::path& path, std::span<const std::uint8_t> salt, const VaultKey& key,
                   const VaultData& data) {
  const std::string document = vault_document(data);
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
  return replace_file_atomically(path, file, 0600);
}

Status save_vault(const fs::path& path, const VaultKey& key, const VaultData& data) {
  auto salt = read_salt(path);
  if (!salt) return Failure{salt.error()};
  return write_vault(path, salt.value(), key, data);
}

Status replace_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes, unsigned mode) {
  // Replace what the name points to, as an in-place write would: a symbolic link stays a link.
  fs::path target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) target = resolved;
  }
  // An existing file keeps its permissions, as it would with an in-place write.
  mode_t file_mode = static_cast<mode_t>(mode & 07777);
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) file_mode = st.st_mode & 07777;

  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();

  int err = injected(testing::FileStep::create_temp);
  int fd = -1;
  if (err == 0) {
    // mkostemp creates the file 0600, so the content is never readable by others while it is written.
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) err = errno;
  }
  if (err != 0) return os_failure(err);

  const auto abandon = [&](int errnum) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Status(os_failure(errnum));
  };

  if ((err = injected(testing::FileStep::write)) != 0) return abandon(err);
  if (!write_all(fd, bytes.data(), bytes.size(), err)) return abandon(err);
  if (::fchmod(fd, file_mode) != 0) return abandon(errno);
  if ((err = injected(testing::FileStep::sync)) != 0) return abandon(err);
  if (::fsync(fd) != 0) return abandon(errno);
  const int closing = ::close(fd);
  fd = -1;
  if (closing != 0) return abandon(errno);
  if ((err = injected(testing::FileStep::rename)) != 0) return abandon(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(errno);

  // Make the rename itself durable. The new content is already in place, so a failure here is not
  // reported: the caller must not believe the old file is still there.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return ok_status();
}

}  // namespace cindrel::vault
