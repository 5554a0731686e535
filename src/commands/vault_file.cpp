/*
 * Writes the vault file only while holding the vault lock, and only over the file the unlocked
 * state last saw. save_checked takes the lock, reads the salt after checking the file identity,
 * then runs a writer with a BeforeRename from under_lock. That hook renews the lock just before
 * the rename and repeats the identity check whenever the lock had to be taken again. save_state is
 * the writer for a whole VaultState. After a successful write the identity moves to the written
 * file, and leftover temporaries are removed while the lock is still held.
 */
#include "commands/vault_file.hpp"

#include <algorithm>
#include <string_view>

namespace cindrel::commands {

Status save_checked(const std::filesystem::path& path, vault::FileIdentity& file, const VaultWrite& write) {
  auto lock = vault::VaultLock::take(path);
  if (!lock) {
    // The salt read comes first, with its own failures.
    auto salt = vault::read_salt(path);
    // When the lock cannot be taken, a failed salt read is reported ahead of the lock error, so a
    // missing or unreadable vault file reports that.
    return Failure{salt ? lock.error() : salt.error()};
  }
  auto salt = vault::read_salt_if_unchanged(path, file);
  if (!salt) return Failure{salt.error()};
  const auto recheck = [&]() -> Status {
    auto again = vault::read_salt_if_unchanged(path, file);
    if (!again) return Failure{again.error()};
    return ok_status();
  };
  vault::FileIdentity written;
  // `file` is only updated after `write` succeeds, so a failed or refused write leaves it naming
  // the previous file.
  if (Status status = write(salt.value(), &written, under_lock(lock.value(), recheck)); !status) return status;
  file = written;
  // Runs before `lock` leaves scope, so the clean-up happens under the vault lock.
  remove_vault_temporaries(path);
  return ok_status();
}

vault::BeforeRename under_lock(vault::VaultLock& lock, std::function<Status()> recheck) {
  return [&lock, recheck = std::move(recheck)]() -> Status {
    for (;;) {
      // A true value means the lock had to be taken again; the recheck then runs and the loop
      // renews once more, so the rename only goes ahead after a renew that found the lock
      // unchanged.
      auto renewed = lock.renew();
      if (!renewed) return Failure{renewed.error()};
      if (!renewed.value()) return ok_status();
      if (recheck) {
        if (Status still = recheck(); !still) return still;
      }
    }
  };
}

Status save_state(const std::filesystem::path& path, VaultState& vs) {
  return save_checked(path, vs.file,
                      [&](std::span<const std::uint8_t> salt, vault::FileIdentity* written,
                          const vault::BeforeRename& before_rename) {
                        return vault::write_vault(path, salt, vs.key, vs.data, written, before_rename);
                      });
}

// A clean-up runs after the write it follows has taken effect, so it must not fail the command: one that
// runs out of memory is left to the next.
void remove_vault_temporaries(const std::filesystem::path& vault_file) noexcept try {
  const auto target = vault::replaced_file(vault_file);
  const auto name = target.filename().native();
  // Only temporaries left by replaces of this same file name are matched.
  vault::remove_leftover_temporaries(target.parent_path(), [&](std::string_view n) { return n == name; });
} catch (...) {
}

void remove_backup_temporaries(const std::filesystem::path& backup_dir) noexcept try {
  vault::remove_leftover_temporaries(backup_dir, [](std::string_view n) {
    const std::size_t fixed = kBackupPrefix.size() + kBackupSuffix.size();
    // A name must be the prefix, at least one character, then the suffix, so "vault-backup-.dat"
    // is refused.
    if (n.size() <= fixed || !n.starts_with(kBackupPrefix) || !n.ends_with(kBackupSuffix)) return false;
    const auto digits = n.substr(kBackupPrefix.size(), n.size() - fixed);
    // Only decimal digits may sit between them: "vault-backup-42.dat" matches,
    // "vault-backup-4a.dat" does not.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
} catch (...) {
}

}  // namespace cindrel::commands
