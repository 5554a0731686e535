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
#include "vault/os_error.hpp"
#include "vault/records.hpp"
#include "vault/regular_file.hpp"
#include "vault/result.hpp"
#include "vault/vault_lock.hpp"

namespace cindrel::vault {

inline constexpr const char* kIdentifier = "com.brassfen.cindrel";
// A save finds a vault file other than the one the unlocked state last read or wrote.
inline constexpr const char* kChangedOutside = "密库文件已被其他程序修改，请锁定后重新解锁";
// A vault document whose sealed file would be more than the app reads back (kMaxVaultFileSize).
inline constexpr const char* kVaultTooLarge = "密库已超出大小上限，无法保存";

// What the shell hands every command: it names the application-data folder, or cannot (nullopt).
struct AppHandle {
  std::optional<std::filesystem::path> data_dir;
};

// The per-user application-data folder for an identifier: $XDG_DATA_HOME, else $HOME/.local/share, joined
// with the identifier (the Linux counterpart of the roaming application-data folder); nullopt when neither
// variable names an absolute folder.
std::optional<std::filesystem::path> resolve_app_data_dir(const std::string& identifier);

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

namespace testing {
// Test hook for fault injection in replace_file_atomically: called before each step; a non-zero errno makes
// that step fail with it. Null in production.
enum class FileStep { create_temp, write, sync, rename };
using FileFaultHook = int (*)(FileStep step);
void set_file_fault_hook(FileFaultHook hook);
}  // namespace testing

}  // namespace cindrel::vault
