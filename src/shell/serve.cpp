/*
 * Turns a request URI of the application's origin into an asset. request_path strips the origin,
 * query and fragment and decodes %-escapes. serve_asset then looks the path up in the asset table
 * with fallbacks, and content_type_for names the type from the key that matched.
 */
#include "serve.hpp"

#include "bridge.hpp"

namespace cindrel::shell {

std::string_view content_type_for(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // Only a dot after the last slash starts an extension, so /a.b/file gets
  // application/octet-stream. Matching is case-sensitive.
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

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> request_path(std::string_view uri) {
  if (!is_app_origin(uri)) return std::nullopt;
  std::string_view raw = uri.substr(std::string_view("app://localhost").size());
  raw = raw.substr(0, raw.find_first_of("?#"));
  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // An escape needs two more characters, so %4 at the end, or %zz, is copied as written.
    // Decoding happens once: %252F becomes %2F.
    const int high = raw[i] == '%' && i + 2 < raw.size() ? hex_digit(raw[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(raw[i + 2]) : -1;
    if (low < 0) {
      path += raw[i];
      continue;
    }
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::optional<ServedAsset> serve_asset(const config::AssetTable& table, std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + std::string(path);
  // For docs the keys tried are /docs, /docs.html, /docs/index.html, then /index.html, which is
  // served as text/html.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (auto body = table.get(candidate)) {
      return ServedAsset{candidate, std::move(*body), content_type_for(candidate)};
    }
  }
  return std::nullopt;
}

}  // namespace cindrel::shell
