/*
 * Builds a user style sheet that removes font families the system lacks from the page's "--font-*"
 * custom properties. The text overload finds the first ":root" block. It splits the declarations,
 * and then each value's family list, with split_outside_quotes, so quoted names holding commas or
 * semicolons stay whole. Each entry is unquoted by family_name only for the check, while the kept
 * entries keep their original text. The asset-table overload runs this over every ".css" asset and
 * joins the non-empty rules with newlines.
 */
#include "shell/fonts.hpp"

#include <array>
#include <vector>

namespace cindrel::shell {

namespace {

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f");
  // Empty or all-whitespace input gives an empty view.
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f");
  return s.substr(b, e - b + 1);
}

// Splits at top-level separators, leaving quoted text whole.
std::vector<std::string_view> split_outside_quotes(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      // A backslash inside quotes skips the next character, so an escaped quote does not end the
      // quoted run.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part is always pushed, so empty input gives one empty part and a trailing separator
  // gives an empty last part; callers skip those after trimming.
  parts.push_back(s.substr(start));
  return parts;
}

bool is_kept_generic(std::string_view family) {
  static constexpr std::array<std::string_view, 14> kGeneric = {
      "serif",    "sans-serif", "monospace",    "cursive",    "fantasy", "system-ui", "emoji",
      "math",     "fangsong",   "ui-serif",     "ui-sans-serif", "ui-monospace", "ui-rounded", "inherit"};
  for (std::string_view g : kGeneric) {
    if (family == g) return true;
  }
  // Prefixed engine keywords and var() references are kept without asking `available`.
  return family.starts_with("-webkit-") || family.starts_with("var(");
}

// The family name a stack entry asks for: quotes taken off, escapes resolved.
std::string family_name(std::string_view entry) {
  if (entry.size() >= 2 && (entry.front() == '"' || entry.front() == '\'') && entry.back() == entry.front()) {
    std::string out;
    for (std::size_t i = 1; i + 1 < entry.size(); ++i) {
      // A backslash before the closing quote is dropped and the next character kept: the entry
      // 'a\'b' gives a'b.
      if (entry[i] == '\\' && i + 2 < entry.size()) ++i;
      out += entry[i];
    }
    return out;
  }
  return std::string(entry);
}

}  // namespace

std::string font_stack_overrides(std::string_view css, const FamilyCheck& available) {
  const auto root = css.find(":root");
  if (root == std::string_view::npos) return {};
  const auto open = css.find('{', root);
  if (open == std::string_view::npos) return {};
  // The block ends at the first '}' after the opening brace.
  const auto close = css.find('}', open);
  if (close == std::string_view::npos) return {};

  std::string rules;
  // Declarations are split on ';' outside quotes, so a quoted family containing ';' does not cut a
  // declaration short.
  for (std::string_view decl : split_outside_quotes(css.substr(open + 1, close - open - 1), ';')) {
    const auto colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(decl.substr(0, colon));
    if (!name.starts_with("--font-")) continue;
    std::string_view value = trim(decl.substr(colon + 1));
    if (value.ends_with("!important")) continue;  // left as the page has it

    std::string kept;
    bool dropped = false;
    for (std::string_view entry : split_outside_quotes(value, ',')) {
      entry = trim(entry);
      if (entry.empty()) continue;
      const std::string family = family_name(entry);
      // A family is dropped only when it is neither a kept generic nor reported present.
      if (!is_kept_generic(family) && !available(family)) {
        dropped = true;
        continue;
      }
      if (!kept.empty()) kept += ", ";
      kept += entry;
    }
    // A property is written only when something was dropped and something remains. For example,
    // "Foo", Bar, sans-serif with Foo missing becomes "--font-x: Bar, sans-serif !important;",
    // while an all-missing list is left as the page has it.
    if (dropped && !kept.empty()) rules += std::string(name) + ": " + kept + " !important; ";
  }
  return rules.empty() ? std::string() : ":root { " + rules + "}";
}

std::string font_stack_overrides(const config::AssetTable& assets, const FamilyCheck& available) {
  std::string out;
  for (const config::EmbeddedAsset& e : assets.entries()) {
    if (!e.key.ends_with(".css")) continue;
    const auto css = assets.get(e.key);
    if (!css) continue;
    const std::string rule =
        font_stack_overrides(std::string_view(reinterpret_cast<const char*>(css->data()), css->size()), available);
    if (rule.empty()) continue;
    // Rules from separate style sheets go on separate lines.
    if (!out.empty()) out += '\n';
    out += rule;
  }
  return out;
}

}  // namespace cindrel::shell
