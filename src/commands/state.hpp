#pragma once
#include <mutex>
#include <optional>

#include "vault/crypto.hpp"
#include "vault/records.hpp"
#include "vault/store.hpp"

namespace cindrel::commands {

// The unlocked vault: decrypted entries, the key, and which vault file they belong to; neither password
// nor salt.
struct VaultState {
  vault::VaultData data;
  vault::VaultKey key;
  vault::FileIdentity file;
};

// The backend's only mutable state. An empty slot means the vault is locked.
struct AppState {
  std::mutex mutex;
  std::optional<VaultState> vault_state;
};

}  // namespace cindrel::commands
