#pragma once
// The backend's one door: the sixteen commands by exact name, arguments read by key from the page's JSON.
#include <optional>
#include <string>
#include <string_view>

#include "commands/state.hpp"
#include "vault/store.hpp"

namespace cindrel::commands {

struct Reply {
  bool ok = false;
  // ok: the JSON text of the result. Otherwise: the failure text itself (not JSON-encoded).
  std::string payload;
};

// nullopt: the name is none of the sixteen (the shell answers "command <name> not found").
// args_json is the page's arguments as JSON text; text that does not parse counts as no arguments.
std::optional<Reply> handle_command(std::string_view name, std::string_view args_json,
                                    const vault::AppHandle& app, AppState& state);

// True when name is one of the sixteen commands, byte for byte.
bool is_command(std::string_view name);

}  // namespace cindrel::commands
