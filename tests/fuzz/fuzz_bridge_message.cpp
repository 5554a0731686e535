// The bridge's message entry point on arbitrary bytes, as any script or frame could post them: every
// message is answered exactly once, with a JSON envelope, whatever its depth. The entry commands read
// their arguments with the real readers and then stop at the locked vault; the other program commands
// echo their arguments, so nothing here touches a file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/handler.hpp"
#include "config/grants.hpp"
#include "shell/router.hpp"

namespace {

using namespace cindrel;
using nlohmann::json;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

std::optional<commands::Reply> handler(std::string_view name, std::string_view args, const vault::AppHandle& app,
                                       commands::AppState& state) {
  for (std::string_view safe : {"add_entry", "update_entry", "delete_entry", "get_entries", "lock_vault"}) {
    if (name == safe) return commands::handle_command(name, args, app, state);
  }
  if (commands::is_command(name)) return commands::Reply{true, std::string(args)};
  return std::nullopt;
}

struct Bridge {
  config::Grants grants = config::default_grants();
  commands::AppState state;  // stays locked: nothing here unlocks it
  shell::Router router{grants, "main", handler, vault::AppHandle{}, state};

  Bridge() {
    router.add_command("clipboard.write_text", [](const shell::ShellCall& c) { c.respond.ok(c.string_arg("text")); });
    router.add_command("opener.reveal_item_in_dir",
                       [](const shell::ShellCall& c) { c.respond.ok(c.array_arg("paths")); });
    router.add_command("dialog.save", [](const shell::ShellCall& c) { c.respond.ok(c.object_arg("options")); });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bridge bridge;
  int answers = 0;
  std::string envelope;
  shell::Responder respond([&](std::string e) {
    ++answers;
    envelope = std::move(e);
  });
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  bridge.router.on_message(message, kToken, shell::Caller{"main", true}, respond);
  if (answers != 1) std::abort();
  if (!(envelope.starts_with("{\"ok\":") || envelope.starts_with("{\"err\":")) || !json::accept(envelope)) {
    std::abort();
  }
  return 0;
}
