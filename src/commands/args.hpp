#pragma once
// Reading the page's arguments by key, with the shell's refusal texts.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vault/records.hpp"
#include "vault/result.hpp"

namespace cindrel::commands {

// `invalid args `<key>` for command `<name>`: <reason>`
std::string refusal_text(std::string_view command, std::string_view key, std::string_view reason);

// A value's kind as a JSON deserializer names it in "invalid type: <kind>, expected ...".
std::string describe_kind(const nlohmann::json& value);

// Each reader looks up `key` in `args` (every key is missing when args is not an object).
Result<std::string> text_arg(const nlohmann::json& args, std::string_view command, const char* key);
Result<std::uint32_t> u32_arg(const nlohmann::json& args, std::string_view command, const char* key);
Result<vault::NewEntry> entry_arg(const nlohmann::json& args, std::string_view command, const char* key);

}  // namespace cindrel::commands
