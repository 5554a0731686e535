/*
 * Maps a command name to a table entry whose lambda reads the typed arguments from the parsed JSON
 * and calls the matching body, then turns the body's result into a Reply. find scans the fixed
 * table by exact name, and handle_command answers nullopt for unknown names. dispatch parses the
 * argument text, runs the entry, and converts failures and thrown exceptions alike into a failed
 * Reply.
 */
#include "commands/handler.hpp"

#include <array>
#include <exception>
#include <new>

#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/bodies.hpp"

namespace cindrel::commands {
namespace {

using nlohmann::json;

// Failure texts dispatch gives for a thrown bad_alloc and for a thrown value that is no
// std::exception.
constexpr const char* kOutOfMemory = "内存不足，操作未完成";
constexpr const char* kUnknownFault = "未知错误";
using Body = Result<std::string> (*)(std::string_view name, const json& args, const vault::AppHandle& app,
                                     AppState& state);

// Arguments are read in the order listed; the first refusal ends the call before the body runs.
#define TRY_ARG(var, expr)  \
  auto var = (expr);        \
  if (!var) return Failure{var.error()}

// Every table lambda takes the same four parameters so that it converts to a Body pointer;
// maybe_unused silences the commands that ignore some of them.
#define BODY_PARAMS \
  ([[maybe_unused]] std::string_view n, [[maybe_unused]] const json& a, \
   [[maybe_unused]] const vault::AppHandle& app, [[maybe_unused]] AppState& s) \
  ->Result<std::string>

// name views a string literal, so the table can be constexpr.
struct Command {
  std::string_view name;
  Body run;
};

// The lambdas capture nothing, so each converts to a plain function pointer, which lets the table
// be a constexpr array.
constexpr std::array<Command, 16> kCommands{{
    {"vault_exists", [] BODY_PARAMS {
       return body::vault_exists(app);
     }},
    {"setup_vault", [] BODY_PARAMS {
       TRY_ARG(password, text_arg(a, n, "password"));
       return body::setup_vault(password.value(), app, s);
     }},
    {"change_master_password", [] BODY_PARAMS {
       TRY_ARG(current, text_arg(a, n, "currentPassword"));
       TRY_ARG(next, text_arg(a, n, "newPassword"));
       return body::change_master_password(current.value(), next.value(), app, s);
     }},
    {"unlock_vault", [] BODY_PARAMS {
       TRY_ARG(password, text_arg(a, n, "password"));
       return body::unlock_vault(password.value(), app, s);
     }},
    {"lock_vault", [] BODY_PARAMS {
       return body::lock_vault(s);
     }},
    {"reset_vault", [] BODY_PARAMS {
       return body::reset_vault(app, s);
     }},
    {"get_backup_dir", [] BODY_PARAMS {
       return body::get_backup_dir(app);
     }},
    {"export_vault_backup", [] BODY_PARAMS {
       return body::export_vault_backup(app);
     }},
    {"list_vault_backups", [] BODY_PARAMS {
       return body::list_vault_backups(app);
     }},
    {"restore_vault_backup", [] BODY_PARAMS {
       TRY_ARG(path, text_arg(a, n, "backupPath"));
       return body::restore_vault_backup(path.value(), app, s);
     }},
    {"get_entries", [] BODY_PARAMS {
       return body::get_entries(s);
     }},
    {"add_entry", [] BODY_PARAMS {
       TRY_ARG(entry, entry_arg(a, n, "entry"));
       return body::add_entry(entry.value(), app, s);
     }},
    {"update_entry", [] BODY_PARAMS {
       TRY_ARG(id, u32_arg(a, n, "id"));
       TRY_ARG(entry, entry_arg(a, n, "entry"));
       return body::update_entry(id.value(), entry.value(), app, s);
     }},
    {"delete_entry", [] BODY_PARAMS {
       TRY_ARG(id, u32_arg(a, n, "id"));
       return body::delete_entry(id.value(), app, s);
     }},
    {"generate_password", [] BODY_PARAMS {
       return body::generate_password();
     }},
    {"write_text_file", [] BODY_PARAMS {
       TRY_ARG(path, text_arg(a, n, "path"));
       TRY_ARG(content, text_arg(a, n, "content"));
       return body::write_text_file(path.value(), content.value());
     }},
}};

#undef BODY_PARAMS
#undef TRY_ARG

// A linear scan of sixteen entries; names compare byte for byte, so "Get_Entries" finds nothing.
const Command* find(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Anything thrown inside a command, memory running out included, answers the call: it never ends the
// process, and the bodies leave the state as it was.
std::optional<Reply> dispatch(const Command& command, std::string_view args_json, const vault::AppHandle& app,
                              AppState& state) {
  try {
    // With exceptions off, bad JSON parses to a discarded value, which is not an object, so every
    // argument reader reports its key missing while commands without arguments run as usual.
    json args = json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    // The command's own name is passed in for the refusal texts.
    Result<std::string> outcome = command.run(command.name, args, app, state);
    if (!outcome) return Reply{false, outcome.error()};
    return Reply{true, std::move(outcome).value()};
  } catch (const std::bad_alloc&) {
    return Reply{false, kOutOfMemory};
  } catch (const std::exception& e) {
    // e.what() becomes the failure text as it stands.
    return Reply{false, e.what()};
  } catch (...) {
    return Reply{false, kUnknownFault};
  }
}

}  // namespace

bool is_command(std::string_view name) { return find(name) != nullptr; }

std::optional<Reply> handle_command(std::string_view name, std::string_view args_json,
                                    const vault::AppHandle& app, AppState& state) {
  const Command* command = find(name);
  if (command == nullptr) return std::nullopt;
  return dispatch(*command, args_json, app, state);
}

}  // namespace cindrel::commands
