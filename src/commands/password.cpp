#include <array>
#include <cstdint>

#include "commands/bodies.hpp"

namespace cindrel::commands::body {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789!@#$%^&*";
static_assert(kAlphabet.size() == 62);
constexpr std::size_t kLength = 18;
// Bytes at or above 4 × 62 are drawn again, so every character is equally likely.
constexpr unsigned kAcceptBelow = 4 * kAlphabet.size();

}  // namespace

Json generate_password() {
  std::string password;
  std::array<std::uint8_t, 32> pool;
  while (password.size() < kLength) {
    vault::random_bytes(pool);
    for (std::uint8_t b : pool) {
      if (b >= kAcceptBelow) continue;
      password += kAlphabet[b % kAlphabet.size()];
      if (password.size() == kLength) break;
    }
  }
  std::string out;
  vault::append_json_string(out, password);
  return out;
}

}  // namespace cindrel::commands::body
