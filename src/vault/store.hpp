#pragma once
// The vault file "vault.dat": salt(32) | nonce(12) | AES-256-GCM ciphertext | tag(16).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vault/crypto.hpp"
#include "vault/records.hpp"
#include "vault/result.hpp"

namespace cindrel::vault {

inline constexpr const char* kIdentifier = "com.brassfen.cindrel";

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
Result<std::vector<std::uint8_t>> read_salt(const std::filesystem::path& path);
Result<VaultData> load_vault(const std::filesystem::path& path, const VaultKey& key);
Status write_vault(const std::filesystem::path& path, std::span<const std::uint8_t> salt, const VaultKey& key,
                   const VaultData& data);
Status save_vault(const std::filesystem::path& path, const VaultKey& key, const VaultData& data);

// Writes bytes to path crash-safely: a synced sibling temporary renamed over the target, then the folder
// synced; on failure the old file is untouched and the temporary removed. New files get the given mode.
Status replace_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               unsigned mode = 0600);

namespace testing {
// Test hook for fault injection in replace_file_atomically: called before each step; a non-zero errno makes
// that step fail with it. Null in production.
enum class FileStep { create_temp, write, sync, rename };
using FileFaultHook = int (*)(FileStep step);
void set_file_fault_hook(FileFaultHook hook);
}  // namespace testing

}  // namespace cindrel::vault
