/*
 * Reads named arguments out of a command's parsed JSON arguments and turns each absent or
 * ill-typed one into a refusal text. member is the single lookup every reader goes through, so an
 * argument value that is not an object makes every key missing. text_arg, u32_arg and entry_arg
 * build their failures through refusal_text, and the type refusals name the offending value with
 * describe_kind, which uses float_text and quoted to render numbers and strings.
 */
#include "commands/args.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cindrel::commands {
namespace {

using nlohmann::json;

// Returns a pointer into args itself, valid only while args lives unchanged; null both for a
// non-object and for an absent key.
const json* member(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

Failure missing(std::string_view command, const char* key) {
  return Failure{refusal_text(command, key, std::string("missing required key ") + key)};
}

// Shortest round-trip digits without an exponent, always with a decimal point ("3.0", "2.5").
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  // Fixed notation with no precision gives the shortest digits that read back to the same double,
  // e.g. 2.5 gives "2.5" and 3.0 gives "3"; 400 bytes fit the longest fixed form of a finite
  // double (a subnormal near 5e-324 needs about 326 characters).
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  // Should to_chars still fail, to_string's six-decimal form is used instead.
  std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(v);
  // Integral values come out of to_chars with no point, so "3" becomes "3.0".
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// Quoted with the escapes a debug printer uses.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string refusal_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key);
  out += "` for command `";
  out.append(command);
  out += "`: ";
  out.append(reason);
  return out;
}

// value_t::discarded and any other kind fall to the default text.
std::string describe_kind(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // A non-negative integer is stored by the JSON library as number_unsigned, so both integer
    // branches print without sign loss; e.g. -5 reaches the number_integer branch and gives
    // "integer `-5`".
    case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string: return "string " + quoted(value.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unexpected value";
  }
}

Result<std::string> text_arg(const json& args, std::string_view command, const char* key) {
  const json* v = member(args, key);
  if (v == nullptr) return missing(command, key);
  if (!v->is_string()) {
    return Failure{refusal_text(command, key, "invalid type: " + describe_kind(*v) + ", expected a string")};
  }
  return v->get<std::string>();
}

// Accepts only JSON integers from 0 to 4294967295; e.g. 4294967296 or -1 fall through to an
// "invalid value" refusal, while 1.0, a string or null get "invalid type".
Result<std::uint32_t> u32_arg(const json& args, std::string_view command, const char* key) {
  const json* v = member(args, key);
  if (v == nullptr) return missing(command, key);
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= kMax) return static_cast<std::uint32_t>(n);
  } else if (v->is_number_integer()) {
    auto n = v->get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<std::uint32_t>(n);
  }
  const char* what = v->is_number_integer() ? "invalid value: " : "invalid type: ";
  return Failure{refusal_text(command, key, what + describe_kind(*v) + ", expected u32")};
}

// Parsing and checking the entry belong to vault::new_entry_from_json; its error text becomes the
// reason after the usual prefix.
Result<vault::NewEntry> entry_arg(const json& args, std::string_view command, const char* key) {
  const json* v = member(args, key);
  if (v == nullptr) return missing(command, key);
  auto entry = vault::new_entry_from_json(*v);
  if (!entry) return Failure{refusal_text(command, key, entry.error())};
  return std::move(entry).value();
}

}  // namespace cindrel::commands
