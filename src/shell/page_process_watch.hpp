#pragma once
// Sees how the web view's page processes end. The engine says only that one ended and why, and reaps the
// process itself; a thread of ours waits on each page process too and reads its end without reaping it,
// or, where the engine's thread reaped it first, asks the kernel what it kept (Linux 6.15 and later).
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "shell/page_restarts.hpp"

namespace cindrel::shell {

class PageProcessWatch {
 public:
  PageProcessWatch();
  ~PageProcessWatch();
  PageProcessWatch(const PageProcessWatch&) = delete;
  PageProcessWatch& operator=(const PageProcessWatch&) = delete;

  // Watches the page processes among this process's children that it does not watch yet.
  void look_for_page_processes();

  // How the page process that has just ended ended: one seen ending shortly before, or within `wait`.
  // nullopt when none was, or when the engine reaped it first on a kernel that keeps nothing of it.
  std::optional<PageEnd> take_end(std::chrono::milliseconds wait);

 private:
  struct Ended {
    std::chrono::steady_clock::time_point at;
    std::optional<PageEnd> how;
  };
  void run();

  int wake_ = -1;  // eventfd: new pids to watch, or stop
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool stopping_ = false;
  std::vector<pid_t> to_watch_;
  std::set<pid_t> watched_;
  std::deque<Ended> ended_;
  std::thread thread_;
};

}  // namespace cindrel::shell
