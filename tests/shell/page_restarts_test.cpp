/*
 * Checks when the page is reloaded after its process ends, and the line logged for each end.
 * PageRestarts::reload_after_end is called with each end's time. It returns false when the latest
 * three ends all fall within one minute, counting a gap of exactly a minute. page_end_line formats
 * the reason, adding a signal name or an exit status when one is known.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

#include "shell/page_restarts.hpp"

using namespace cindrel::shell;
using namespace std::chrono_literals;

namespace {

// Each case: when the page process ends (seconds from the start), and whether the page is loaded again.
struct Case {
  const char* what;
  std::vector<std::pair<std::chrono::milliseconds, bool>> ends;
};

// A third end 60 s after the first gives up, while one at 60001 ms does not, so the minute
// includes its boundary. In the last two cases the early ends are more than a minute older than
// the newest, so only the new burst of three makes the router give up.
TEST(PageRestarts, TheThirdEndWithinAMinuteGivesUp) {
  const Case cases[] = {
      {"one end", {{0ms, true}}},
      {"three at once", {{0ms, true}, {0ms, true}, {0ms, false}}},
      {"three within a minute", {{0ms, true}, {20s, true}, {59s, false}}},
      {"the third exactly a minute after the first", {{0ms, true}, {30s, true}, {60s, false}}},
      {"the third just over a minute after the first", {{0ms, true}, {30s, true}, {60001ms, true}}},
      {"spaced a minute apart", {{0ms, true}, {61s, true}, {122s, true}, {183s, true}, {244s, true}}},
      // Only the last three ends count: an old end does not make a later pair a third.
      {"two old ends, then two new ones", {{0ms, true}, {1s, true}, {100s, true}, {101s, true}, {102s, false}}},
      {"a burst after a calm hour", {{0ms, true}, {3600s, true}, {3601s, true}, {3602s, false}}},
  };
  // Starting 1000 hours past the clock's epoch keeps every time point well above zero.
  const auto start = PageRestarts::Clock::time_point{} + 1000h;
  for (const Case& c : cases) {
    PageRestarts restarts;
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      EXPECT_EQ(restarts.reload_after_end(start + c.ends[i].first), c.ends[i].second) << c.what << ", end " << i + 1;
    }
  }
}

// The give-up status must differ from a clean exit and from the start-up failure status 101.
TEST(PageRestarts, GivesUpWithAStatusThatIsNotTheStartUpFailure) {
  EXPECT_NE(kPageProcessGaveUp, 0);
  EXPECT_NE(kPageProcessGaveUp, 101);
}

}  // namespace

namespace {

// Signals 11 and 9 get a name in parentheses, and 77 is printed bare. A false first field prints
// an exit status instead, and nullopt prints the reason alone.
TEST(PageEndLine, ReasonThenHowWhenKnown) {
  const std::tuple<const char*, std::optional<PageEnd>, const char*> cases[] = {
      {"crashed", PageEnd{true, 11}, "cindrel: the page process ended: crashed, signal 11 (SIGSEGV)"},
      {"crashed", PageEnd{true, 9}, "cindrel: the page process ended: crashed, signal 9 (SIGKILL)"},
      {"crashed", PageEnd{false, 1}, "cindrel: the page process ended: crashed, exit status 1"},
      {"exceeded its memory limit", std::nullopt, "cindrel: the page process ended: exceeded its memory limit"},
      {"crashed", PageEnd{true, 77}, "cindrel: the page process ended: crashed, signal 77"},
  };
  for (const auto& [reason, end, line] : cases) EXPECT_EQ(page_end_line(reason, end), line);
}

}  // namespace
