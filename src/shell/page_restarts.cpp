/*
 * Decides from the last three end times whether to reload after a page-process end, and formats
 * the line reporting an end.
 */
#include "page_restarts.hpp"

#include <cstring>

namespace cindrel::shell {

bool PageRestarts::reload_after_end(Clock::time_point now) {
  ends_.push_back(now);
  if (ends_.size() > kLimit) ends_.pop_front();
  // Ends at 0 s, 20 s and 50 s refuse a reload; a third end at 70 s allows one.
  return ends_.size() < kLimit || now - ends_.front() > kWithin;
}

std::string page_end_line(std::string_view reason, std::optional<PageEnd> end) {
  std::string line = "cindrel: the page process ended: ";
  line += reason;
  if (end && end->signalled) {
    line += ", signal " + std::to_string(end->value);
    if (const char* name = ::sigabbrev_np(end->value)) line += std::string(" (SIG") + name + ")";
  } else if (end) {
    line += ", exit status " + std::to_string(end->value);
  }
  return line;
}

}  // namespace cindrel::shell
