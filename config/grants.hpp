#pragma once
// Which shell commands the page may call, from which window and which content. Fixed at build time.
#include <string>
#include <string_view>
#include <vector>

namespace cindrel::config {

struct Grant {
  std::string_view command;               // "<plugin>.<command>"
  std::vector<std::string_view> windows;  // window-label patterns ("*" matches any run of characters)
  bool local_only = true;                 // only the application's own page
};

// URL patterns for the opener's open-URL command.
struct UrlScope {
  std::vector<std::string_view> allow;
  std::vector<std::string_view> deny;
};

struct Grants {
  std::vector<Grant> allowed;
  UrlScope opener_urls;
  // The application defines no permissions of its own, so its commands (no dot) pass without a grant.
  bool app_defines_permissions = false;

  bool allows(std::string_view command, std::string_view window_label, bool local_content) const;
  // The URL is allowed by the opener's scope (after its scheme is lower-cased, as URLs compare).
  bool url_in_scope(std::string_view url) const;
};

// The grants for the window "main" and local content.
Grants default_grants();

// Glob match where '*' matches any run of characters (also none) and every other character itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace cindrel::config
