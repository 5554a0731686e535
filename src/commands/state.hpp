#pragma once
#include <mutex>
#include <optional>

#include "vault/crypto.hpp"
#include "vault/records.hpp"

namespace cindrel::commands {

// The unlocked vault: decrypted entries and the key; neither password nor salt.
struct VaultState {
  vault::VaultData data;
  vault::VaultKey key;
};

// The backend's only mutable state. An empty slot means the vault is locked.
struct AppState {
  std::mutex mutex;
  std::optional<VaultState> vault_state;
};

}  // namespace cindrel::commands
