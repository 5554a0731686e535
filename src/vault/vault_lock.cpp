#include "vault/vault_lock.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "vault/os_error.hpp"

namespace cindrel::vault {

namespace fs = std::filesystem;

namespace {

std::atomic<std::chrono::milliseconds::rep> g_lock_wait{0};
// A take gave up, and no take has got the lock since.
std::atomic<bool> g_given_up{false};

std::chrono::milliseconds lock_wait() {
  const auto set = g_lock_wait.load(std::memory_order_relaxed);
  const auto full = set > 0 ? std::chrono::milliseconds(set) : kLockWait;
  return g_given_up.load(std::memory_order_relaxed) ? std::min(full, kLockWaitAfterGivingUp) : full;
}

// Whether the open file behind fd is still the one that path names; a missing path is another file.
Result<bool> still_named(int fd, const fs::path& path) {
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0) return os_failure(errno);
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    return os_failure(errno);
  }
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// flock has no timed wait: try, and sleep a little longer each time, until the deadline.
Status lock_before(int fd, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return ok_status();
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return os_failure(errno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Failure{kVaultInUse};
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

namespace testing {
void set_lock_wait(std::chrono::milliseconds wait) {
  g_lock_wait.store(wait.count(), std::memory_order_relaxed);
  g_given_up.store(false, std::memory_order_relaxed);
}
}  // namespace testing

Result<VaultLock> VaultLock::take(const fs::path& vault_file) {
  const fs::path dir = vault_file.parent_path();
  return lock_at(dir.empty() ? fs::path("vault.lock") : dir / "vault.lock");
}

Result<VaultLock> VaultLock::lock_at(const fs::path& lock_file) {
  // One deadline for the whole take, also when the file is replaced under it again and again.
  const auto deadline = std::chrono::steady_clock::now() + lock_wait();
  for (;;) {
    auto opened = open_regular_file(lock_file, O_RDONLY | O_CREAT, 0600);
    if (!opened) return Failure{opened.error()};
    FileDescriptor fd = std::move(opened).value();
    if (Status locked = lock_before(fd.get(), deadline); !locked) {
      if (locked.error() == kVaultInUse) g_given_up.store(true, std::memory_order_relaxed);
      return Failure{locked.error()};
    }
    g_given_up.store(false, std::memory_order_relaxed);
    // While this waited, the file may have been removed or replaced: a lock on it then holds nobody back.
    auto same = still_named(fd.get(), lock_file);
    if (!same) return Failure{same.error()};
    if (same.value()) return VaultLock(std::move(fd), lock_file);
  }
}

Result<bool> VaultLock::renew() {
  auto same = still_named(fd_.get(), file_);
  if (!same) return Failure{same.error()};
  if (same.value()) return false;
  // Let go of the old one first: it holds nobody back any more, and keeping it while waiting for the new
  // one could wait on a copy that waits for it.
  fd_ = FileDescriptor(-1);
  auto again = lock_at(file_);
  if (!again) return Failure{again.error()};
  fd_ = std::move(again.value().fd_);
  return true;
}

}  // namespace cindrel::vault
