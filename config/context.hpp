#pragma once
// The application context: everything the shell needs to know about this application, built from
// constants at start-up and never changed afterwards.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets.hpp"
#include "grants.hpp"

namespace cindrel::config {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // names the per-user data folder
};

struct WindowConfig {
  std::string_view label;
  std::string_view url;  // an application page, served from the asset table
  std::string_view title;
  int width = 800;  // logical pixels
  int height = 600;
  bool center = false;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
};

struct SecurityConfig {
  std::optional<std::string_view> csp;      // none: no content-security-policy header is sent
  std::optional<std::string_view> dev_csp;  // none
  bool dangerous_disable_asset_csp_modification = false;
  bool freeze_prototype = false;
  bool isolation = false;  // the page talks to the bridge directly
  bool asset_protocol = false;
  std::vector<std::string_view> asset_protocol_scope;
  std::vector<std::pair<std::string_view, std::string_view>> headers;  // extra response headers: none
};

struct BuildConfig {
  std::string_view dev_url;
  std::string_view frontend_dist;  // the folder whose files became the asset table
};

struct BundleConfig {
  bool active = true;
  std::vector<std::string_view> icons;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_api = false;  // the page carries its own client for the bridge
  BuildConfig build;
  BundleConfig bundle;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};
// Throws std::invalid_argument when text is not a semantic version.
SemVer parse_semver(std::string_view text);

struct PackageInfo {
  std::string_view name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view crate_name;
};

struct WindowIcon {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel: R, G, B, A
};
WindowIcon default_window_icon();

struct AppContext {
  Config config;
  AssetTable assets;
  WindowIcon default_window_icon;
  PackageInfo package_info;
  Grants grants;

  const WindowConfig& main_window() const { return config.windows.front(); }
};

namespace run {
// The context builder: constants and the given table only; reads no file, variable or argument.
AppContext inner(AssetTable assets);
}  // namespace run

}  // namespace cindrel::config
