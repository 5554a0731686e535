#pragma once
// How the commands write the vault file: under the vault lock, never over a file other than the one the
// unlocked state knows, and clearing what writes that never finished left behind.
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "commands/state.hpp"
#include "vault/result.hpp"
#include "vault/store.hpp"

namespace cindrel::commands {

// An export's file name: these around the export's time in whole seconds.
inline constexpr std::string_view kBackupPrefix = "vault-backup-";
inline constexpr std::string_view kBackupSuffix = ".dat";

// Writes the vault with the salt in force and the identity to fill in for the file written, running
// before_rename as its replace does.
using VaultWrite = std::function<Status(std::span<const std::uint8_t> salt, vault::FileIdentity* written,
                                        const vault::BeforeRename& before_rename)>;

// What a write under `lock` runs before its rename: the lock must still be the one that "vault.lock" names.
// When it had to be taken again, what was checked under the old one is checked again with `recheck`, whose
// failure abandons the write.
vault::BeforeRename under_lock(vault::VaultLock& lock, std::function<Status()> recheck = {});

// A save: under the vault lock, the salt read and the check that the file is still `file`, then `write`;
// `file` follows a successful write. Refused with vault::kChangedOutside, writing nothing, once the file is
// another, also when that shows only at the rename.
Status save_checked(const std::filesystem::path& path, vault::FileIdentity& file, const VaultWrite& write);

// The unlocked state's whole vault, under the salt in force and its key.
Status save_state(const std::filesystem::path& path, VaultState& vs);

// Only while holding the vault lock: the leftover temporaries of replaces of the vault file, and of exports
// into the backup folder. Never fail: what they cannot remove now, the next one does.
void remove_vault_temporaries(const std::filesystem::path& vault_file) noexcept;
void remove_backup_temporaries(const std::filesystem::path& backup_dir) noexcept;

}  // namespace cindrel::commands
