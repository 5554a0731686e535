#pragma once
// Routing of page calls: origin and window first, then the grants for shell commands, then the command
// (the program's handler for names without a dot, a registered shell command otherwise).
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/handler.hpp"
#include "commands/state.hpp"
#include "config/grants.hpp"
#include "vault/store.hpp"

namespace cindrel::shell {

// Deepest nesting of a call's arguments that the bridge accepts. The page's arguments are a few levels
// deep; nothing deeper ever reaches a reader or writer that recurses.
inline constexpr std::size_t kMaxArgsDepth = 64;

// Envelopes sent back to the page's wrapper.
std::string ok_envelope(std::string_view result_json);
std::string err_envelope(std::string_view text);

// Answers one call exactly once; later answers are dropped. Copies share the call.
class Responder {
 public:
  explicit Responder(std::function<void(std::string envelope)> send);
  void ok(const nlohmann::json& result) const;
  void ok_raw(std::string_view result_json) const;
  void err(std::string_view text) const;
  bool answered() const;

 private:
  struct Slot {
    std::function<void(std::string)> send;
    bool done = false;
  };
  void send(std::string envelope) const;
  std::shared_ptr<Slot> slot_;
};

// Thrown by the argument readers; the router answers with its text.
struct InvalidArgs {
  std::string text;
};

struct ShellCall {
  std::string name;
  nlohmann::json args;  // null when the page's arguments were not JSON
  Responder respond;

  // Readers with the shell's refusal text: "invalid args `key` for command `name`: reason".
  std::string string_arg(std::string_view key) const;
  const nlohmann::json& object_arg(std::string_view key) const;
  const nlohmann::json& array_arg(std::string_view key) const;
  InvalidArgs invalid(std::string_view key, std::string_view reason) const;
};

using ShellCommand = std::function<void(const ShellCall&)>;

using CommandHandler = std::function<std::optional<commands::Reply>(
    std::string_view name, std::string_view args_json, const vault::AppHandle& app, commands::AppState& state)>;

// Who is calling: the label of the calling window, and whether the call comes from the top-level
// document of the application's own origin.
struct Caller {
  std::string window_label;
  bool local_top_document = false;
};

class Router {
 public:
  // Only calls from the window main_label reach any command.
  Router(const config::Grants& grants, std::string main_label, CommandHandler handler, vault::AppHandle app,
         commands::AppState& state);

  void add_command(std::string name, ShellCommand command);
  bool has_command(std::string_view name) const;

  // Routes one call; the answer may come later (dialogs, clipboard reads).
  void dispatch(const Caller& caller, std::string_view name, std::string_view args_json,
                const Responder& respond);

  // Runs one of the program's commands for the shell itself, by the same path as a page call; nullopt when
  // the handler does not know the name.
  std::optional<commands::Reply> run_program_command(std::string_view name, std::string_view args_json);

  // One bridge message, JSON text {"token", "cmd", "args"}. A message without this run's token did not
  // come from the injected bridge of the top-level document, so it counts as another origin. Any bytes
  // at all are answered, once; arguments nested deeper than kMaxArgsDepth are refused.
  void on_message(std::string_view message, std::string_view token, Caller caller, const Responder& respond);

 private:
  // The refusal text for a call from another origin or window, if it is one.
  std::optional<std::string> refusal(const Caller& caller, std::string_view name) const;

  const config::Grants& grants_;
  std::string main_label_;
  CommandHandler handler_;
  vault::AppHandle app_;
  commands::AppState& state_;
  std::map<std::string, ShellCommand, std::less<>> commands_;
};

}  // namespace cindrel::shell
