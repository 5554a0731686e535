#pragma once
// What the shell does when the web view's page process ends: load the page again, unless it keeps ending.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace cindrel::shell {

// The exit status when the page process has ended too often (start-up failures end with 101).
inline constexpr int kPageProcessGaveUp = 1;

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr Clock::duration kWithin = std::chrono::minutes(1);

  // Records that the page process ended at now. False when this is the third end within a minute: a page
  // that cannot stay up would only be reloaded in a loop.
  bool reload_after_end(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
};

// How a page process ended, as its parent saw it.
struct PageEnd {
  bool signalled = false;  // killed by a signal, or ended by itself
  int value = 0;           // the signal, or the exit status
};

// The line the shell writes on standard error when the page process ends: the engine's reason, then the
// signal or exit status when known.
std::string page_end_line(std::string_view reason, std::optional<PageEnd> end);

}  // namespace cindrel::shell
