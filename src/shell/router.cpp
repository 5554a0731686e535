/*
 * Checks and routes one page call from the bridge. on_message first scans the raw text with
 * EnvelopeScan, which builds no value, to read the token, the command name and the nesting depth.
 * Only after the origin and window check and the depth limit pass is the message parsed and handed
 * to dispatch. dispatch sends dotless names to the program's handler when the application defines
 * no permissions, and sends every other name through the grants to a registered ShellCommand.
 * Refusals and thrown failures are answered through the Responder, whose shared slot drops any
 * answer after the first.
 */
#include "router.hpp"

#include <algorithm>

namespace cindrel::shell {

using nlohmann::json;

namespace {

// Writes compact text. Invalid UTF-8 in a string is replaced rather than thrown on, so error text
// built from page input does not fail here.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The JSON reader's words for what was found where another kind was expected.
std::string describe(const json& v) {
  // Strings are dumped with their quotes, so a string reads as string "abc". Objects and any other
  // kind fall to the default and read as map.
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

// The envelope's top-level "token" and "cmd" and the message's deepest nesting, read by the library's
// SAX parser, which keeps its own nesting on the heap. A later member of the same name wins, as in a
// parsed value.
class EnvelopeScan final : public json::json_sax_t {
 public:
  // Set only when the first container opens at depth 0, so a top-level scalar leaves it false.
  bool object = false;
  // A string value of a top-level member sets these, and any other kind of value under that name
  // resets them, so an absent or non-string member leaves them empty.
  std::optional<std::string> token, cmd;
  // The envelope object counts as 1, so {"cmd":"x","args":{"a":[1]}} gives 3.
  std::size_t deepest = 0;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(json::number_integer_t) override { return scalar(); }
  bool number_unsigned(json::number_unsigned_t) override { return scalar(); }
  bool number_float(json::number_float_t, const json::string_t&) override { return scalar(); }
  bool binary(json::binary_t&) override { return scalar(); }
  bool string(json::string_t& text) override {
    member(text);
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(json::string_t& name) override {
    // A key deeper down is not stored. Values at that depth are ignored anyway because depth_ is
    // not 1.
    if (depth_ == 1) key_ = name;
    return true;
  }
  // Returning false stops sax_parse and makes it return false, which on_message answers as an
  // invalid message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value of a member of the top-level object.
  void member(std::optional<std::string> text) {
    if (depth_ != 1 || !object) return;
    if (key_ == "token") token = std::move(text);
    if (key_ == "cmd") cmd = std::move(text);
  }
  bool scalar() {
    member(std::nullopt);
    return true;
  }
  bool open(bool is_object) {
    if (depth_ == 0) object = is_object;
    // This runs before depth_ rises, so an object or array given as the value of token or cmd
    // clears it like any other non-string.
    member(std::nullopt);
    deepest = std::max(deepest, ++depth_);
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::string key_;
};

}  // namespace

// result_json is inserted unchanged, so it must already be one JSON value; {"a":1} gives
// {"ok":{"a":1}}.
std::string ok_envelope(std::string_view result_json) {
  std::string out = "{\"ok\":";
  out.append(result_json);
  out += '}';
  return out;
}

std::string err_envelope(std::string_view text) {
  // The text is encoded as a JSON string, so quotes or control characters in it cannot break the
  // envelope.
  return "{\"err\":" + dump(json(std::string(text))) + "}";
}

Responder::Responder(std::function<void(std::string)> send) : slot_(std::make_shared<Slot>()) {
  slot_->send = std::move(send);
}

void Responder::send(std::string envelope) const {
  // done is set before send runs, so an answer attempted from inside send is dropped. Moving the
  // function out releases what it captures after this one call, even while copies of the Responder
  // remain.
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
// Arguments that are not an object, such as the null kept for unparsable arguments, report every
// key as a missing field.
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

// A later registration under the same name replaces the earlier one.
void Router::add_command(std::string name, ShellCommand command) { commands_[std::move(name)] = std::move(command); }

bool Router::has_command(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::optional<std::string> Router::refusal(const Caller& caller, std::string_view name) const {
  // Origin is checked before window, so a call that fails both gets the origin text.
  if (!caller.local_top_document) return std::string(name) + " not allowed from this origin";
  if (caller.window_label != main_label_) {
    return std::string(name) + " not allowed on window \"" + caller.window_label + "\"";
  }
  return std::nullopt;
}

std::optional<commands::Reply> Router::run_program_command(std::string_view name, std::string_view args_json) {
  return handler_(name, args_json, app_, state_);
}

void Router::dispatch(const Caller& caller, std::string_view name, std::string_view args_json,
                      const Responder& respond) {
  if (auto refused = refusal(caller, name)) return respond.err(*refused);
  const std::string n(name);

  // The application defines no permissions of its own, so its commands (no dot) pass without a grant.
  const bool shell_command = name.find('.') != std::string_view::npos;
  // When the application does define permissions, dotless names skip the handler and must be
  // granted and registered like shell commands.
  if (!shell_command && !grants_.app_defines_permissions) {
    std::optional<commands::Reply> reply;
    try {
      reply = run_program_command(name, args_json);
    } catch (const std::exception& e) {
      return respond.err(e.what());  // a fault inside a command must not end the process
    }
    if (!reply) return respond.err("command " + n + " not found");
    if (reply->ok) return respond.ok_raw(reply->payload);
    return respond.err(reply->payload);
  }

  // Grants are checked before the lookup, so an ungranted name is refused even when no such
  // command exists.
  if (!grants_.allows(name, caller.window_label, caller.local_top_document)) {
    return respond.err(n + " not allowed on window \"" + caller.window_label + "\"");
  }
  auto it = commands_.find(name);
  if (it == commands_.end()) return respond.err("command " + n + " not found");

  // Parsing without exceptions yields a discarded value on bad JSON. It is stored as null, so the
  // argument readers report missing fields.
  ShellCall call{n, json::parse(args_json, nullptr, false), respond};
  if (call.args.is_discarded()) call.args = nullptr;
  try {
    // The command may answer now, or keep the Responder copy in call and answer later.
    it->second(call);
  } catch (const InvalidArgs& e) {
    // InvalidArgs does not derive from std::exception, so it needs its own catch to pass its text
    // through.
    respond.err(e.text);
  } catch (const std::exception& e) {
    respond.err(e.what());  // never leave the page's promise pending
  }
}

void Router::on_message(std::string_view message, std::string_view token, Caller caller,
                        const Responder& respond) {
  // Any script or frame can post here, so read who is calling before anything else, in a pass that
  // builds nothing and keeps its depth in a counter.
  EnvelopeScan scan;
  // Refused when the text is not JSON, when the top value is not an object, or when cmd is absent
  // or not a string.
  if (!json::sax_parse(message, &scan) || !scan.object || !scan.cmd) return respond.err("invalid bridge message");
  // An absent token never equals the expected one, and an empty expected token matches nothing;
  // either way the call counts as another origin.
  if (token.empty() || scan.token != token) caller.local_top_document = false;
  // The refusal comes before the depth check, so a refused caller gets the refusal text even for
  // an over-deep message.
  if (auto refused = refusal(caller, *scan.cmd)) return respond.err(*refused);
  // The envelope is one level; past the limit nothing is built, copied or written out again.
  if (scan.deepest > 1 + kMaxArgsDepth) return respond.err("invalid bridge message");

  const json m = json::parse(message, nullptr, false);
  if (!m.is_object()) return respond.err("invalid bridge message");
  auto a = m.find("args");
  // Missing args become an empty object. Present args are written out again as compact JSON text
  // of whatever kind they were.
  dispatch(caller, *scan.cmd, a == m.end() ? std::string("{}") : dump(*a), respond);
}

}  // namespace cindrel::shell
