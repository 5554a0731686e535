#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "commands/bodies.hpp"
#include "commands/files.hpp"

namespace cindrel::commands::body {
namespace {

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
void store_state(AppState& state, vault::VaultData data, vault::VaultKey key) {
  std::lock_guard lock(state.mutex);
  state.vault_state.reset();
  state.vault_state.emplace(VaultState{std::move(data), std::move(key)});
}

}  // namespace

Json vault_exists(const AppHandle& app) {
  return std::string(is_present(vault::vault_path(app)) ? "true" : "false");
}

Json setup_vault(const std::string& password, const AppHandle& app, AppState& state) {
  if (password.size() < 8) return Failure{"主密码至少需要 8 位"};
  auto path = vault::vault_path(app);
  if (is_present(path)) return Failure{"密库已存在，请直接解锁"};
  auto salt = fresh_salt();
  vault::VaultKey key = vault::derive_key(password, salt);
  vault::VaultData data;
  if (Status written = vault::write_vault(path, salt, key, data); !written) return Failure{written.error()};
  std::string reply = entries_json(data.entries);
  store_state(state, std::move(data), std::move(key));
  return reply;
}

Json unlock_vault(const std::string& password, const AppHandle& app, AppState& state) {
  if (password.size() < 4) return Failure{"密码不能少于 4 位"};
  auto path = vault::vault_path(app);
  if (!is_present(path)) return Failure{"密库尚未创建，请先设置主密码"};
  auto salt = vault::read_salt(path);
  if (!salt) return Failure{salt.error()};
  vault::VaultKey key = vault::derive_key(password, salt.value());
  auto data = vault::load_vault(path, key);
  if (!data) return Failure{data.error()};
  std::string reply = entries_json(data.value().entries);
  store_state(state, std::move(data).value(), std::move(key));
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
    auto new_salt = fresh_salt();
    vault::VaultKey new_key = vault::derive_key(new_password, new_salt);
    outcome = vault::write_vault(path, new_salt, new_key, state.vault_state->data);
    // The old key is wiped by the move; on failure the new one is wiped as it goes out of scope.
    if (outcome) state.vault_state->key = std::move(new_key);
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
  if (is_present(path) && ::unlink(path.c_str()) != 0) return Failure{vault::system_error_text(errno)};
  return std::string("null");
}

}  // namespace cindrel::commands::body
