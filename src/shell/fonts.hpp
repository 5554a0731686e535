#pragma once
// The page's font stacks, trimmed to what this system can supply before the first layout.
//
// Why: for every family of a stack that fontconfig lacks, WebKitGTK runs a fontconfig match and then an
// alias check of some hundred sub-matches, once for every font size and weight the page lays out (about
// twenty on the lock screen). With the page's macOS and Windows interface families that is most of the
// time from the module's first render to the first paint. WebKit skips an absent family anyway, so
// leaving it out draws the same fonts.
#include <functional>
#include <string>
#include <string_view>

#include "config/assets.hpp"

namespace cindrel::shell {

// Whether the system supplies a font family (by name, quotes taken off).
using FamilyCheck = std::function<bool(std::string_view family)>;

// For each "--font-*" custom property of the first ":root" rule in css, the family list without the
// families that available() denies, as one user style sheet rule that overrides the page's values; empty
// when nothing is dropped. Generic families (system-ui among them) are always kept, and a list is left
// whole rather than emptied.
std::string font_stack_overrides(std::string_view css, const FamilyCheck& available);

// The same for every style sheet of the asset table, in table order.
std::string font_stack_overrides(const config::AssetTable& assets, const FamilyCheck& available);

}  // namespace cindrel::shell
