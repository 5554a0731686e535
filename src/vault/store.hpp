#pragma once
// The vault file "vault.dat": salt(32) | nonce(12) | AES-256-GCM ciphertext | tag(16).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/crypto.hpp"
#include "vault/records.hpp"
#include "vault/result.hpp"

namespace cindrel::vault {

inline constexpr const char* kIdentifier = "com.brassfen.cindrel";
// A save finds a vault file other than the one the unlocked state last read or wrote.
inline constexpr const char* kChangedOutside = "密库文件已被其他程序修改，请锁定后重新解锁";
// A FIFO, socket or device where the app reads, writes or locks a file of its own.
inline constexpr const char* kNotRegularFile = "只能读写普通文件";

// What the shell hands every command: it names the application-data folder, or cannot (nullopt).
struct AppHandle {
  std::optional<std::filesystem::path> data_dir;
};

// The per-user application-data folder for an identifier: $XDG_DATA_HOME, else $HOME/.local/share, joined
// with the identifier (the Linux counterpart of the roaming application-data folder); nullopt when neither
// variable names an absolute folder.
std::optional<std::filesystem::path> resolve_app_data_dir(const std::string& identifier);

// "<message> (os error N)" for an errno value.
std::string system_error_text(int errnum);

std::filesystem::path vault_path(const AppHandle& app);
Result<std::filesystem::path> backup_dir(const AppHandle& app);
// Where backup_dir puts the folder, without creating it; nullopt when the data folder has no name.
std::optional<std::filesystem::path> backup_dir_path(const AppHandle& app);

// Which vault file the unlocked state last read or wrote. Where it lives and when it last changed tell it
// at no cost; when they differ (a file copied back, put back after a removal), its bytes decide.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t mtime_ns = 0;
  // Moves with every write, also one that sets the mtime back; only the system clock can forge it.
  std::int64_t ctime_ns = 0;
  // The file changed within the clock tick in which it was looked at, so a write later in that tick would
  // leave its times as they are: the next check also compares the seal.
  bool same_tick = false;
  std::array<std::uint8_t, 32> sha256{};  // of the exact bytes
  // Salt, nonce and tag. Every write of a vault draws a fresh nonce, so no other vault file has these; a
  // change to the ciphertext alone leaves a file that no key opens.
  std::array<std::uint8_t, kSaltSize + kNonceSize + kTagSize> seal{};
};

// Closes its descriptor when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  // Hands the descriptor over, for a close whose outcome matters.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a regular file (open flags; mode for O_CREAT) without ever waiting: a FIFO, socket or device in its
// place is refused at once with kNotRegularFile, a folder with the system's text for EISDIR.
Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, int flags, unsigned mode = 0);

Result<std::vector<std::uint8_t>> read_salt(const std::filesystem::path& path);
// With `read`, also which file was opened: its metadata before reading, the digest of the bytes decrypted.
Result<VaultData> load_vault(const std::filesystem::path& path, const VaultKey& key, FileIdentity* read = nullptr);
// Run by a replace just before its rename, the step that makes it visible; a failure abandons the replace
// with its text.
using BeforeRename = std::function<Status()>;

// With `written`, also which file now holds the vault.
Status write_vault(const std::filesystem::path& path, std::span<const std::uint8_t> salt, const VaultKey& key,
                   const VaultData& data, FileIdentity* written = nullptr, const BeforeRename& before_rename = {});
Status save_vault(const std::filesystem::path& path, const VaultKey& key, const VaultData& data);

// A save's salt read followed by its check, from one open file: read_salt's outcome while the file is still
// `last`, kChangedOutside once it is another.
Result<std::vector<std::uint8_t>> read_salt_if_unchanged(const std::filesystem::path& path, const FileIdentity& last);

// Writes bytes to path crash-safely: a synced sibling temporary renamed over the target, then the folder
// synced; on failure the old file is untouched and the temporary removed. New files get the given mode. A
// target that is there but no regular file is refused, not replaced.
Status replace_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               unsigned mode = 0600, FileIdentity* written = nullptr,
                               const BeforeRename& before_rename = {});

// The file that a replace of path writes: where a chain of symbolic links ends, whether or not a file is
// there yet (a relative target is taken from its link's folder); else path itself.
std::filesystem::path replaced_file(const std::filesystem::path& path);

// Removes what replaces that never finished left in dir: regular files named as replace_file_atomically
// names its temporaries, ".<name>.tmp-XXXXXX", for a <name> that is_ours accepts. Only safe while no replace
// into dir runs, that is under VaultLock. Failures are ignored; the next clean-up tries again.
void remove_leftover_temporaries(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view name)>& is_ours);

// An exclusive advisory lock (flock) on "vault.lock" beside the vault file, held while the object lives, so
// that two copies of the app never interleave one's check of the file with the other's replace. Waits while
// another holds it; nobody holds it across anything that waits on the user. Only the file that "vault.lock"
// names counts: a lock on one that was removed or replaced is let go and taken again on the new one.
class VaultLock {
 public:
  static Result<VaultLock> take(const std::filesystem::path& vault_file);

  // Whether "vault.lock" still names the locked file. When it no longer does (removed or replaced from
  // outside, so another copy may be working under a new one), lets it go and takes the lock on what the
  // name holds now, waiting as take does, and answers true: what was checked under the old lock must be
  // checked again.
  Result<bool> renew();

 private:
  static Result<VaultLock> lock_at(const std::filesystem::path& lock_file);
  VaultLock(FileDescriptor fd, std::filesystem::path file) : fd_(std::move(fd)), file_(std::move(file)) {}
  FileDescriptor fd_;
  std::filesystem::path file_;
};

namespace testing {
// Test hook for fault injection in replace_file_atomically: called before each step; a non-zero errno makes
// that step fail with it. Null in production.
enum class FileStep { create_temp, write, sync, rename };
using FileFaultHook = int (*)(FileStep step);
void set_file_fault_hook(FileFaultHook hook);
}  // namespace testing

}  // namespace cindrel::vault
