#pragma once
// The commands' one reading of the system clock, replaceable so that tests can set it before 1970.
#include <chrono>
#include <cstdint>
#include <optional>

namespace cindrel::commands {

using ClockFn = std::chrono::system_clock::time_point (*)();

// Test hook: every command reads `now` through this function; null restores the system clock.
void set_clock(ClockFn clock);

std::chrono::system_clock::time_point now();

// Whole seconds since 1970-01-01 UTC, fraction dropped; nullopt for any time before that.
std::optional<std::uint64_t> unix_seconds(std::chrono::system_clock::time_point t);

}  // namespace cindrel::commands
