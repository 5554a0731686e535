#pragma once
// Start-up steps that run before the shell exists.
#include <cstddef>
#include <functional>
#include <string_view>

#include "config/context.hpp"

namespace cindrel {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
inline constexpr int kStartupFailure = 101;

using ContextBuilder = std::function<config::AppContext(config::AssetTable)>;

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it. Ends the
// process with exit status 101 and a report on standard error when the thread cannot be started or the
// builder fails.
config::AppContext build_context(config::AssetTable table, const ContextBuilder& inner = config::run::inner,
                                 std::size_t stack_size = kContextStackSize);

// Writes "fatal error: <text>" to standard error and ends the process with exit status 101.
[[noreturn]] void fatal(std::string_view text);

}  // namespace cindrel
