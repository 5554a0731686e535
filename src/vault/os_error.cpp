#include "vault/os_error.hpp"

#include <cstring>

namespace cindrel::vault {

std::string system_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r: returns the message, which may or may not live in buf.
  const char* message = ::strerror_r(errnum, buf, sizeof buf);
  std::string text(message ? message : "Unknown error");
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(errnum) + ")";
}

Failure os_failure(int errnum) { return Failure{system_error_text(errnum)}; }

}  // namespace cindrel::vault
