/*
 * Parses semantic version strings and builds the fixed application context: one main window, build
 * and bundle settings, package info with a parsed version, the default icon and the default grants
 * around a given asset table. parse_semver throws std::invalid_argument on malformed text, and
 * inner calls it on a constant, so a bad version literal makes context building throw.
 */
#include "context.hpp"

#include <charconv>
#include <stdexcept>

namespace cindrel::config {

namespace {

std::uint64_t parse_number(std::string_view s, std::string_view whole) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Rejects an empty part, non-digits, trailing characters, values too large for 64 bits and
  // leading zeros, so "0" passes but "01" throws.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || (s.size() > 1 && s[0] == '0')) {
    throw std::invalid_argument("invalid semantic version \"" + std::string(whole) + "\"");
  }
  return v;
}

}  // namespace

SemVer parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata is split off at the first '+' before the pre-release at the first '-', so
  // "1.2.3-rc.1+exp" gives build "exp", pre "rc.1" and core "1.2.3".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos) {
    throw std::invalid_argument("invalid semantic version \"" + std::string(text) + "\"");
  }
  v.major = parse_number(core.substr(0, d1), text);
  v.minor = parse_number(core.substr(d1 + 1, d2 - d1 - 1), text);
  v.patch = parse_number(core.substr(d2 + 1), text);
  return v;
}

namespace run {

AppContext inner(AssetTable assets) {
  Config config;
  config.identity = {"cindrel", "1.0.1", "com.brassfen.cindrel"};
  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Cindrel";
  main.width = 410;
  main.height = 860;
  main.center = true;
  main.decorations = false;
  config.windows.push_back(main);
  config.build = {"http://localhost:5173", "../dist"};
  config.bundle.active = true;
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};

  PackageInfo package{"cindrel", parse_semver("1.0.1"), "CINDREL", "Local encrypted password vault desktop app",
                      "cindrel"};

  return AppContext{std::move(config), assets, default_window_icon(), std::move(package), default_grants()};
}

}  // namespace run

}  // namespace cindrel::config
