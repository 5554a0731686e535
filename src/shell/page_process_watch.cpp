/*
 * Learns how the engine's page processes end without reaping them. look_for_page_processes, run on
 * the caller's thread, scans this process's children for the page-process name, queues new pids
 * under the mutex, and wakes the watcher thread through the eventfd. The thread polls that eventfd
 * together with one pidfd per watched process. On a wake it opens pidfds for the queued pids or
 * stops; on a readable pidfd it records a timestamped end and notifies take_end. take_end returns
 * only ends newer than two seconds, dropping older ones. The destructor sets stopping_ and wakes
 * the thread before joining it.
 */
#include "shell/page_process_watch.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace cindrel::shell {

namespace {

#ifndef P_PIDFD
// Defined here for headers that lack it.
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// The engine's page processes carry this name, cut to 15 characters by the kernel.
constexpr const char* kPageProcessName = "WebKitWebProces";
// An end older than this belongs to an earlier page process than the one just reported.
constexpr auto kEndIsRecent = std::chrono::seconds(2);

std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<pid_t> page_process_children() {
  std::vector<pid_t> out;
  std::error_code ec;
  // Each thread lists only the children it forked in its own children file, so every task is read;
  // if the directory cannot be opened, the list is empty.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid; in >> pid;) {
      if (read_line("/proc/" + std::to_string(pid) + "/comm") == kPageProcessName) out.push_back(pid);
    }
  }
  return out;
}

// What a process's pidfd tells of it (Linux 6.15 and later), as far as the exit status.
struct PidfdInfo {
  std::uint64_t mask;
  std::uint64_t cgroupid;
  std::uint32_t ids[11];
  std::int32_t exit_code;
};
// The ioctl number encodes this size, so the layout must stay at 64 bytes.
static_assert(sizeof(PidfdInfo) == 64);
constexpr unsigned long kPidfdGetInfo = _IOWR(0xFF, 11, PidfdInfo);
constexpr std::uint64_t kPidfdInfoExit = 1u << 3;

// How the process behind an exited pidfd ended: read without reaping while it waits to be reaped; once
// reaped (the engine's thread woke first), from what the kernel keeps of it where it keeps that.
std::optional<PageEnd> how_it_ended(int pidfd) {
  siginfo_t info{};
  // WNOWAIT leaves the process for the engine to reap; with WNOHANG, a zero si_pid means no exit
  // state is waiting yet.
  if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
    // Any si_code other than CLD_EXITED counts as a signal, with si_status carrying the signal
    // number.
    return PageEnd{info.si_code != CLD_EXITED, info.si_status};
  }
  PidfdInfo kept{};
  kept.mask = kPidfdInfoExit;
  // The mask is checked after the call because it reports which fields the kernel filled in.
  if (::ioctl(pidfd, kPidfdGetInfo, &kept) == 0 && (kept.mask & kPidfdInfoExit)) {
    const int status = kept.exit_code;
    if (WIFSIGNALED(status)) return PageEnd{true, WTERMSIG(status)};
    if (WIFEXITED(status)) return PageEnd{false, WEXITSTATUS(status)};
  }
  // Also reached when the kept status shows neither an exit nor a signal.
  return std::nullopt;
}

// Adds one to the eventfd counter, making it readable for the poll in run.
void wake(int fd) {
  const std::uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

}  // namespace

PageProcessWatch::PageProcessWatch() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Without an eventfd no thread starts, and look_for_page_processes then does nothing.
  if (wake_ >= 0) thread_ = std::thread([this] { run(); });
}

PageProcessWatch::~PageProcessWatch() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex before the wake, so run sees it when it handles the eventfd.
      stopping_ = true;
    }
    wake(wake_);
    thread_.join();
  }
  if (wake_ >= 0) ::close(wake_);
}

void PageProcessWatch::look_for_page_processes() {
  if (!thread_.joinable()) return;
  bool added = false;
  {
    std::lock_guard lock(mutex_);
    for (pid_t pid : page_process_children()) {
      // watched_ keeps a pid from being queued twice across scans; run erases pids that ended or
      // could not be opened, so the same pid can be watched again later.
      if (watched_.insert(pid).second) {
        to_watch_.push_back(pid);
        added = true;
      }
    }
  }
  if (added) wake(wake_);
}

std::optional<PageEnd> PageProcessWatch::take_end(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const auto recent = [&] {
    while (!ended_.empty() && std::chrono::steady_clock::now() - ended_.front().at > kEndIsRecent) ended_.pop_front();
    return !ended_.empty();
  };
  if (!ended_changed_.wait_for(lock, wait, recent)) return std::nullopt;
  const Ended end = ended_.front();
  ended_.pop_front();
  // `how` may itself be nullopt when the end was seen but could not be read.
  return end.how;
}

void PageProcessWatch::run() {
  std::map<int, pid_t> pidfds;
  for (;;) {
    // fds[0] is always the eventfd; the pidfds follow and are listed again each round because the
    // set changes.
    std::vector<pollfd> fds{{wake_, POLLIN, 0}};
    for (const auto& [fd, pid] : pidfds) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Any poll error other than an interrupted call ends the thread.
      break;
    }
    if (fds[0].revents) {
      std::uint64_t count;
      (void)!::read(wake_, &count, sizeof count);
      std::lock_guard lock(mutex_);
      // Stopping is only noticed on an eventfd wake.
      if (stopping_) break;
      for (pid_t pid : to_watch_) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) {
          pidfds.emplace(fd, pid);
        } else {
          // A pid whose pidfd cannot be opened is unmarked, so a later scan can try it again.
          watched_.erase(pid);
        }
      }
      to_watch_.clear();
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      const std::optional<PageEnd> how = how_it_ended(fd);
      {
        std::lock_guard lock(mutex_);
        // The entry exists because fd came from this map; the end is recorded even when `how` is
        // nullopt.
        watched_.erase(pidfds[fd]);
        ended_.push_back({std::chrono::steady_clock::now(), how});
      }
      ended_changed_.notify_all();
      ::close(fd);
      // Each pidfd is closed and forgotten once its end has been recorded.
      pidfds.erase(fd);
    }
  }
  // Pidfds still open when the loop stops are closed here.
  for (const auto& [fd, pid] : pidfds) ::close(fd);
}

}  // namespace cindrel::shell
