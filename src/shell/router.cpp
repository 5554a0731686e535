#include "router.hpp"

namespace cindrel::shell {

using nlohmann::json;

namespace {

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The JSON reader's words for what was found where another kind was expected.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + dump(v) + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + dump(v) + "`";
    case json::value_t::number_float: return "floating point `" + dump(v) + "`";
    case json::value_t::string: return "string " + dump(v);
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

}  // namespace

std::string ok_envelope(std::string_view result_json) {
  std::string out = "{\"ok\":";
  out.append(result_json);
  out += '}';
  return out;
}

std::string err_envelope(std::string_view text) {
  return "{\"err\":" + dump(json(std::string(text))) + "}";
}

Responder::Responder(std::function<void(std::string)> send) : slot_(std::make_shared<Slot>()) {
  slot_->send = std::move(send);
}

void Responder::send(std::string envelope) const {
  if (slot_->done) return;
  slot_->done = true;
  auto send = std::move(slot_->send);
  send(std::move(envelope));
}

void Responder::ok(const json& result) const { send(ok_envelope(dump(result))); }
void Responder::ok_raw(std::string_view result_json) const { send(ok_envelope(result_json)); }
void Responder::err(std::string_view text) const { send(err_envelope(text)); }
bool Responder::answered() const { return slot_->done; }

InvalidArgs ShellCall::invalid(std::string_view key, std::string_view reason) const {
  return InvalidArgs{"invalid args `" + std::string(key) + "` for command `" + name + "`: " + std::string(reason)};
}

namespace {
const json& member(const ShellCall& call, std::string_view key) {
  if (call.args.is_object()) {
    auto it = call.args.find(key);
    if (it != call.args.end()) return *it;
  }
  throw call.invalid(key, "missing field `" + std::string(key) + "`");
}
}  // namespace

std::string ShellCall::string_arg(std::string_view key) const {
  const json& v = member(*this, key);
  if (!v.is_string()) throw invalid(key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

const json& ShellCall::object_arg(std::string_view key) const {
  const json& v = member(*this, key);
  if (!v.is_object()) throw invalid(key, "invalid type: " + describe(v) + ", expected a map");
  return v;
}

const json& ShellCall::array_arg(std::string_view key) const {
  const json& v = member(*this, key);
  if (!v.is_array()) throw invalid(key, "invalid type: " + describe(v) + ", expected a sequence");
  return v;
}

Router::Router(const config::Grants& grants, std::string main_label, CommandHandler handler,
               vault::AppHandle app, commands::AppState& state)
    : grants_(grants), main_label_(std::move(main_label)), handler_(std::move(handler)), app_(std::move(app)), state_(state) {}

void Router::add_command(std::string name, ShellCommand command) { commands_[std::move(name)] = std::move(command); }

bool Router::has_command(std::string_view name) const { return commands_.find(name) != commands_.end(); }

void Router::dispatch(const Caller& caller, std::string_view name, std::string_view args_json,
                      const Responder& respond) {
  const std::string n(name);
  if (!caller.local_top_document) return respond.err(n + " not allowed from this origin");
  if (caller.window_label != main_label_) {
    return respond.err(n + " not allowed on window \"" + caller.window_label + "\"");
  }

  // The application defines no permissions of its own, so its commands (no dot) pass without a grant.
  const bool shell_command = name.find('.') != std::string_view::npos;
  if (!shell_command && !grants_.app_defines_permissions) {
    std::optional<commands::Reply> reply;
    try {
      reply = handler_(name, args_json, app_, state_);
    } catch (const std::exception& e) {
      return respond.err(e.what());  // a fault inside a command must not end the process
    }
    if (!reply) return respond.err("command " + n + " not found");
    if (reply->ok) return respond.ok_raw(reply->payload);
    return respond.err(reply->payload);
  }

  if (!grants_.allows(name, caller.window_label, caller.local_top_document)) {
    return respond.err(n + " not allowed on window \"" + caller.window_label + "\"");
  }
  auto it = commands_.find(name);
  if (it == commands_.end()) return respond.err("command " + n + " not found");

  ShellCall call{n, json::parse(args_json, nullptr, false), respond};
  if (call.args.is_discarded()) call.args = nullptr;
  try {
    it->second(call);
  } catch (const InvalidArgs& e) {
    respond.err(e.text);
  } catch (const std::exception& e) {
    respond.err(e.what());  // never leave the page's promise pending
  }
}

void Router::on_message(std::string_view message, std::string_view token, Caller caller,
                        const Responder& respond) {
  const json m = json::parse(message, nullptr, false);
  if (!m.is_object() || !m.contains("cmd") || !m["cmd"].is_string()) {
    return respond.err("invalid bridge message");
  }
  const std::string name = m["cmd"].get<std::string>();
  auto t = m.find("token");
  if (token.empty() || t == m.end() || !t->is_string() || t->get<std::string>() != token) {
    caller.local_top_document = false;
  }
  auto a = m.find("args");
  const std::string args = a == m.end() ? std::string("{}") : dump(*a);
  dispatch(caller, name, args, respond);
}

}  // namespace cindrel::shell
