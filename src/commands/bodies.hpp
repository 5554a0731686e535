/*
 * Declares the command bodies the command table calls once arguments are read; each takes
 * already-typed arguments plus the app handle and, where it reads or changes the unlocked vault,
 * the shared AppState.
 */
#pragma once
// The sixteen command bodies. Each answers the JSON text of its result or one message text.
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/state.hpp"
#include "vault/records.hpp"
#include "vault/result.hpp"
#include "vault/store.hpp"

namespace cindrel::commands::body {

using vault::AppHandle;
using Json = Result<std::string>;

// Vault lifecycle.
Json vault_exists(const AppHandle& app);
// Refuses passwords under 8 bytes and a vault already present; on success it holds the new empty
// vault unlocked and answers its empty entry list.
Json setup_vault(const std::string& password, const AppHandle& app, AppState& state);
Json change_master_password(const std::string& current_password, const std::string& new_password,
                            const AppHandle& app, AppState& state);
// Needs a password of at least 4 bytes; answers the entries of the unlocked vault.
Json unlock_vault(const std::string& password, const AppHandle& app, AppState& state);
Json lock_vault(AppState& state);
Json reset_vault(const AppHandle& app, AppState& state);

// Backups and utilities.
Json get_backup_dir(const AppHandle& app);
Json export_vault_backup(const AppHandle& app);
Json list_vault_backups(const AppHandle& app);
Json restore_vault_backup(const std::string& backup_path, const AppHandle& app, AppState& state);
Json generate_password();
Json write_text_file(const std::string& path, const std::string& content);

// Entries.
Json get_entries(AppState& state);
Json add_entry(const vault::NewEntry& entry, const AppHandle& app, AppState& state);
Json update_entry(std::uint32_t id, const vault::NewEntry& entry, const AppHandle& app, AppState& state);
Json delete_entry(std::uint32_t id, const AppHandle& app, AppState& state);

// The refusal each entry command and change_master_password give when no vault is unlocked.
inline constexpr const char* kNotUnlocked = "密库未解锁";

}  // namespace cindrel::commands::body
