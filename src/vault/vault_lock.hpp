#pragma once
// The one lock between copies of the app that share a vault file.
#include <chrono>
#include <filesystem>
#include <utility>

#include "vault/regular_file.hpp"
#include "vault/result.hpp"

namespace cindrel::vault {

// The lock stayed with another program for longer than a save may wait.
inline constexpr const char* kVaultInUse = "另一个程序正在使用密库，请稍后再试";

// How long taking the lock waits for another holder before it gives up with kVaultInUse. Commands run on
// the window's thread, so a holder that never lets go (a stopped copy, a hung network file system) must not
// freeze the window; a save by another copy holds it for milliseconds.
inline constexpr std::chrono::milliseconds kLockWait{5000};

// How long a take waits once an earlier take in this process has given up and none has got the lock since.
// A holder that kept it for a whole kLockWait is most likely keeping it for good; waiting kLockWait again on
// every call would freeze the window once per call (a CSV import sends one call per row). One take that
// gets the lock brings back kLockWait.
inline constexpr std::chrono::milliseconds kLockWaitAfterGivingUp{1};

// An exclusive advisory lock (flock) on "vault.lock" beside the vault file, held while the object lives, so
// that two copies of the app never interleave one's check of the file with the other's replace. Waits up to
// kLockWait while another holds it; nobody holds it across anything that waits on the user. Only the file
// that "vault.lock" names counts: a lock on one that was removed or replaced is let go and taken again on
// the new one.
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
// Replaces kLockWait, so that a test of a lock held for good stays quick; zero restores it. Also forgets
// that a take has given up.
void set_lock_wait(std::chrono::milliseconds wait);
}  // namespace testing

}  // namespace cindrel::vault
