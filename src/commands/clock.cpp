/*
 * Holds the replaceable time source: set_clock stores a function pointer atomically, and now and
 * unix_seconds read through it.
 */
#include "commands/clock.hpp"

#include <atomic>

namespace cindrel::commands {
namespace {
// Null selects the system clock; atomic so a test can swap it while other threads read it.
std::atomic<ClockFn> g_clock{nullptr};
}

void set_clock(ClockFn clock) { g_clock.store(clock); }

std::chrono::system_clock::time_point now() {
  ClockFn clock = g_clock.load();
  return clock != nullptr ? clock() : std::chrono::system_clock::now();
}

std::optional<std::uint64_t> unix_seconds(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since < decltype(since)::zero()) return std::nullopt;
  // duration_cast truncates, which for a non-negative duration drops the fraction.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace cindrel::commands
