/*
 * Decides which shell commands and opener URLs are permitted. glob_match is a '*' matcher that
 * backtracks to the most recent star; Grants::allows uses it for window-label patterns and
 * Grants::url_in_scope for URL patterns, and default_grants builds the fixed table both consult.
 */
#include "grants.hpp"

#include <cctype>

namespace cindrel::config {

bool glob_match(std::string_view pattern, std::string_view text) {
  // star is the last '*' seen and mark the text position it was tried at; on a mismatch the star
  // absorbs one more character and matching resumes after it. "a*c" against "abbc": the star takes
  // "bb", then "c" matches.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing, so "ab*" matches "ab".
  return p == pattern.size();
}

bool Grants::allows(std::string_view command, std::string_view window_label, bool local_content) const {
  for (const Grant& g : allowed) {
    // Only the first grant naming the command is consulted; its local_only flag and window
    // patterns decide, and later grants for the same command are never reached.
    if (g.command != command) continue;
    if (g.local_only && !local_content) return false;
    for (std::string_view w : g.windows) {
      if (glob_match(w, window_label)) return true;
    }
    return false;
  }
  return false;
}

bool Grants::url_in_scope(std::string_view url) const {
  // A URL needs a scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  const std::size_t colon = url.find(':');
  // "mailto:x" gets past this check; ":x" and "1a:x" do not.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return false;
  }
  std::string normalised;
  normalised.reserve(url.size());
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    normalised += static_cast<char>(std::tolower(c));
  }
  normalised.append(url.substr(colon));
  // Deny patterns are checked first, so a deny match beats any allow; a URL that matches no allow
  // pattern is refused.
  for (std::string_view d : opener_urls.deny) {
    if (glob_match(d, normalised)) return false;
  }
  for (std::string_view a : opener_urls.allow) {
    if (glob_match(a, normalised)) return true;
  }
  return false;
}

Grants default_grants() {
  // Only the shell commands the page calls, plus the clipboard's read and the opener's open-URL.
  static constexpr std::string_view kCommands[] = {
      "clipboard.read_text",  "clipboard.write_text", "dialog.save",        "opener.open_url",
      "opener.reveal_item_in_dir", "window.center",   "window.close",       "window.maximize",
      "window.minimize",      "window.set_focus",     "window.set_size",    "window.start_dragging",
      "window.unmaximize",
  };
  Grants g;
  // Each command is granted to the window labelled "main" only, and only for local content.
  for (std::string_view c : kCommands) g.allowed.push_back(Grant{c, {"main"}, true});
  g.opener_urls.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return g;
}

}  // namespace cindrel::config
