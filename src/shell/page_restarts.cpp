#include "page_restarts.hpp"

namespace cindrel::shell {

bool PageRestarts::reload_after_end(Clock::time_point now) {
  ends_.push_back(now);
  if (ends_.size() > kLimit) ends_.pop_front();
  return ends_.size() < kLimit || now - ends_.front() > kWithin;
}

}  // namespace cindrel::shell
