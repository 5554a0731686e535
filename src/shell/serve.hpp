#pragma once
// How a request path of the application's origin becomes an answer from the asset table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/assets.hpp"

namespace cindrel::shell {

struct ServedAsset {
  std::string key;
  std::vector<std::uint8_t> body;
  std::string_view content_type;
};

// The key for path is path without its leading "/" ("index.html" when empty), with a leading "/"; an absent
// key falls back to key + ".html", key + "/index.html", then "/index.html". nullopt when even that fails.
std::optional<ServedAsset> serve_asset(const config::AssetTable& table, std::string_view path);

std::string_view content_type_for(std::string_view key);

// The path that a request for uri asks for: what follows the origin app://localhost, up to a query or
// fragment, with its %-escapes decoded. An escape that decodes to nothing valid (a bad hex digit) is kept
// as written, so such a path names no file and falls back like any other. nullopt for any other origin.
std::optional<std::string> request_path(std::string_view uri);

}  // namespace cindrel::shell
