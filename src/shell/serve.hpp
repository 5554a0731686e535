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

}  // namespace cindrel::shell
