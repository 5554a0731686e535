#include "serve.hpp"

namespace cindrel::shell {

std::string_view content_type_for(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string_view ext = key.substr(dot);
  if (ext == ".html") return "text/html";
  if (ext == ".js") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const config::AssetTable& table, std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + std::string(path);
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (auto body = table.get(candidate)) {
      return ServedAsset{candidate, std::move(*body), content_type_for(candidate)};
    }
  }
  return std::nullopt;
}

}  // namespace cindrel::shell
