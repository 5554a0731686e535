#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "commands/bodies.hpp"
#include "commands/files.hpp"
#include "commands/vault_file.hpp"

namespace cindrel::commands::body {
namespace {

constexpr const char* kVaultExists = "密库已存在，请直接解锁";

std::array<std::uint8_t, vault::kSaltSize> fresh_salt() {
  std::array<std::uint8_t, vault::kSaltSize> salt;
  vault::random_bytes(salt);
  return salt;
}

std::string entries_json(const std::vector<vault::Entry>& entries) {
  std::string out;
  vault::serialize(entries, out);
  return out;
}

// Replaces whatever the slot holds; the replaced key is wiped by its destructor.
void store_state(AppState& state, vault::VaultData data, vault::VaultKey key, const vault::FileIdentity& file) {
  std::lock_guard lock(state.mutex);
  state.vault_state.reset();
  state.vault_state.emplace(VaultState{std::move(data), std::move(key), file});
}

}  // namespace

Json vault_exists(const AppHandle& app) {
  return std::string(is_present(vault::vault_path(app)) ? "true" : "false");
}

Json setup_vault(const std::string& password, const AppHandle& app, AppState& state) {
  if (password.size() < 8) return Failure{"主密码至少需要 8 位"};
  auto path = vault::vault_path(app);
  if (is_present(path)) return Failure{kVaultExists};
  auto salt = fresh_salt();
  vault::VaultKey key = vault::derive_key(password, salt);
  vault::VaultData data;
  vault::FileIdentity file;
  {
    auto lock = vault::VaultLock::take(path);
    if (!lock) return Failure{lock.error()};
    // Another copy of the app may have set up a vault since the check above: never write over it.
    const auto absent = [&]() -> Status {
      if (is_present(path)) return Failure{kVaultExists};
      return ok_status();
    };
    if (Status still = absent(); !still) return Failure{still.error()};
    if (Status written = vault::write_vault(path, salt, key, data, &file, under_lock(lock.value(), absent));
        !written) {
      return Failure{written.error()};
    }
    remove_vault_temporaries(path);
  }
  std::string reply = entries_json(data.entries);
  store_state(state, std::move(data), std::move(key), file);
  return reply;
}

Json unlock_vault(const std::string& password, const AppHandle& app, AppState& state) {
  if (password.size() < 4) return Failure{"密码不能少于 4 位"};
  auto path = vault::vault_path(app);
  if (!is_present(path)) return Failure{"密库尚未创建，请先设置主密码"};
  auto salt = vault::read_salt(path);
  if (!salt) return Failure{salt.error()};
  vault::VaultKey key = vault::derive_key(password, salt.value());
  vault::FileIdentity file;
  auto data = vault::load_vault(path, key, &file);
  if (!data) return Failure{data.error()};
  std::string reply = entries_json(data.value().entries);
  store_state(state, std::move(data).value(), std::move(key), file);
  return reply;
}

Json lock_vault(AppState& state) {
  std::lock_guard lock(state.mutex);
  state.vault_state.reset();
  return std::string("null");
}

Json change_master_password(const std::string& current_password, const std::string& new_password,
                            const AppHandle& app, AppState& state) {
  if (new_password.size() < 8) return Failure{"新密码至少需要 8 位"};
  auto path = vault::vault_path(app);
  if (!is_present(path)) return Failure{"密库尚未创建"};
  auto salt = vault::read_salt(path);
  if (!salt) return Failure{salt.error()};
  vault::VaultKey proof = vault::derive_key(current_password, salt.value());
  if (auto opened = vault::load_vault(path, proof); !opened) return Failure{opened.error()};

  Status outcome = ok_status();
  {
    std::lock_guard lock(state.mutex);
    if (!state.vault_state) return Failure{kNotUnlocked};
    VaultState& vs = *state.vault_state;
    auto new_salt = fresh_salt();
    vault::VaultKey new_key = vault::derive_key(new_password, new_salt);
    // Checked like any save, so that the entries in memory never replace another writer's vault.
    outcome = save_checked(path, vs.file,
                           [&](std::span<const std::uint8_t>, vault::FileIdentity* written,
                               const vault::BeforeRename& before_rename) {
                             return vault::write_vault(path, new_salt, new_key, vs.data, written, before_rename);
                           });
    // The old key is wiped by the move; on failure the new one is wiped as it goes out of scope.
    if (outcome) vs.key = std::move(new_key);
  }
  if (!outcome) return Failure{outcome.error()};
  return std::string("null");
}

Json reset_vault(const AppHandle& app, AppState& state) {
  auto path = vault::vault_path(app);
  {
    std::lock_guard lock(state.mutex);
    state.vault_state.reset();
  }
  auto lock = vault::VaultLock::take(path);
  // Through links, the vault is the regular file they lead to: that goes, and then the link. Whatever else
  // they lead to (a device, a FIFO, a folder, nothing, a loop) is nobody's vault and not the app's to
  // remove: only the link goes, which is all that stands between the user and a new vault.
  struct stat st {};
  const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  const std::filesystem::path target = link ? vault::replaced_file(path) : path;
  const bool regular_target = link && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const bool dangling = link && !regular_target && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
  Status deleted = ok_status();
  if (link || is_present(path)) {
    if (!lock) {
      deleted = Failure{lock.error()};
    } else if (regular_target && ::unlink(target.c_str()) != 0) {
      deleted = Failure{vault::system_error_text(errno)};
    } else if (::unlink(path.c_str()) != 0) {
      deleted = Failure{vault::system_error_text(errno)};
    }
  }
  // Leftovers of unfinished writes are copies of the vault too: a reset leaves none behind. They can only
  // be where a write could go: beside vault.dat, or beside the file or free name its links lead to.
  if (lock) {
    if (!link || regular_target || dangling) remove_vault_temporaries(target);
    if (auto backups = vault::backup_dir_path(app)) remove_backup_temporaries(*backups);
  }
  if (!deleted) return Failure{deleted.error()};
  return std::string("null");
}

}  // namespace cindrel::commands::body
